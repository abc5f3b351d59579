#include "platform/machine_root.h"

#include <unistd.h>

#include <cassert>
#include <cstdlib>

namespace torven::platform {
namespace fs = std::filesystem;

fs::path MachineRoot() {
  if (const char* root = std::getenv("TORVEN_ROOT"); root != nullptr && *root != '\0') {
    return fs::path(root);
  }
  if (geteuid() == 0) return "/var/lib/torven";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local/share/torven";
}

fs::path MachineFolder(const fs::path& relative) {
  assert(relative.is_relative());
  // Each folder we make is private; a folder that cannot be made shows up as
  // a failure of the open that follows.
  auto make_private = [](const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error) && fs::create_directories(folder, error)) {
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    }
  };
  fs::path folder = MachineRoot();
  make_private(folder);
  for (const auto& part : relative) make_private(folder /= part);
  return folder;
}

fs::path ModulesFolder() { return MachineFolder("modules"); }

fs::path ProgramsFolder() { return MachineFolder("programs"); }

}  // namespace torven::platform
