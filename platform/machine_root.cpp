#include "platform/machine_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace torven::platform {
namespace fs = std::filesystem;
namespace {

// Makes `folder` with exactly `mode` when missing. The mode is given at
// creation (never a wider one first) and set again because the umask may have
// taken bits from it. False with `error` set when the folder cannot be made.
bool MakeFolder(const fs::path& folder, mode_t mode, std::error_code& error) {
  if (fs::is_directory(folder, error)) return true;
  if (::mkdir(folder.c_str(), mode) == 0 && ::chmod(folder.c_str(), mode) == 0) {
    error.clear();
    return true;
  }
  const int failure = errno;
  // Made by another process just now.
  if (failure == EEXIST && fs::is_directory(folder, error)) return true;
  error.assign(failure, std::generic_category());
  return false;
}

}  // namespace

fs::path MachineRoot() {
  if (const char* root = std::getenv("TORVEN_ROOT"); root != nullptr && *root != '\0') {
    return fs::path(root);
  }
  if (geteuid() == 0) return "/var/lib/torven";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local/share/torven";
}

bool CreateMachineRoot(std::error_code& error) {
  fs::path root = MachineRoot();
  if (!root.has_filename()) root = root.parent_path();  // a trailing slash
  // The folders above the root are not ours: made as any program would.
  if (!fs::is_directory(root, error) && root.has_parent_path()) fs::create_directories(root.parent_path(), error);
  return MakeFolder(root, kPassableFolderMode, error);
}

fs::path MachineFolder(const fs::path& relative, mode_t mode) {
  assert(relative.is_relative());
  // A folder that cannot be made shows up as a failure of the open that
  // follows.
  std::error_code ignored;
  CreateMachineRoot(ignored);
  fs::path folder = MachineRoot();
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    folder /= *part;
    MakeFolder(folder, std::next(part) == relative.end() ? mode : kPrivateFolderMode, ignored);
  }
  return folder;
}

fs::path ModulesFolder() { return MachineFolder("modules"); }

fs::path ProgramsFolder() { return MachineFolder("programs"); }

}  // namespace torven::platform
