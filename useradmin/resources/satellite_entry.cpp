// TrvUserAdminJPN.dll's entry points. Loaded into the administration
// program, it puts its resources on the process's resource chain, in front
// of the program's own, and takes them off again before it unloads.
#include <cstdint>

#include "platform/module_loader.h"
#include "platform/ui/resource_chain.h"
#include "useradmin/resources/useradmin_resources.h"

extern "C" __attribute__((visibility("default"))) std::int32_t DllMain(void* /*module*/, std::uint32_t reason,
                                                                       void* /*reserved*/) {
  namespace ui = torven::platform::ui;
  if (reason == torven::platform::kDllProcessAttach) ui::JoinResourceChain(&torven::useradmin::UserAdminResources());
  if (reason == torven::platform::kDllProcessDetach) ui::LeaveResourceChain(&torven::useradmin::UserAdminResources());
  return 1;
}

TORVEN_MODULE_INSTANCE_EXPORT(torven::useradmin::UserAdminResources())
