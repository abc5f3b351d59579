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
  fs::path folder = MachineRoot() / relative;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    // A folder that cannot be made shows up as a failure of the open that follows.
    fs::create_directories(folder, error);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  }
  return folder;
}

fs::path ModulesFolder() { return MachineFolder("modules"); }

}  // namespace torven::platform
