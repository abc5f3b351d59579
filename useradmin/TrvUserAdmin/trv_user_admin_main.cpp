// TrvUserAdmin: the administration program of the finger-vein logon. It
// takes no arguments; its windows are on the session desktop, where a
// person (or trvdesktop) answers them.
#include <iostream>
#include <string_view>

#include "platform/tools/tool_messages.h"
#include "platform/ui/resource_chain.h"
#include "useradmin/TrvUserAdmin/admin_app.h"
#include "useradmin/TrvUserAdmin/program_resources.h"

namespace {

constexpr std::string_view kUsage =
    "usage: TrvUserAdmin\n"
    "  the user administration: lets an administrator of this computer in by finger vein (or the\n"
    "  emergency password) and lists the enrolled fingers; one copy runs per logon session and\n"
    "  machine. Its windows are on the session desktop.\n";

}  // namespace

int main(int argc, char** argv) {
  namespace tools = torven::platform::tools;
  namespace ui = torven::platform::ui;
  if (const auto answered = tools::AnswerHelpOrUnknownOption("TrvUserAdmin", argc, argv, kUsage, {}, std::cout, std::cerr)) {
    return *answered;
  }
  if (!tools::PrepareMachineRoot("TrvUserAdmin", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  ui::SetProgramResources(&torven::useradmin::TrvUserAdminProgramResources());
  // Without its satellite the program still starts; its dialogs then fail
  // to open and it ends.
  const auto satellite = ui::LoadResourceSatellite();
  torven::useradmin::CTrvUserAdminApp app;
  return app.InitInstance();
}
