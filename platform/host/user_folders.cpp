// The users' own folders under the machine root: users/<euid>/..., each
// made by and private to its user.
#include "platform/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/machine_root.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;

std::mutex g_app_data_failure_mutex;
int g_app_data_failures_left = 0;

bool TakeAppDataFailure() {
  std::lock_guard lock(g_app_data_failure_mutex);
  if (g_app_data_failures_left <= 0) return false;
  --g_app_data_failures_left;
  return true;
}

// `folder` as a private folder of this user: made 0700 when missing; an
// existing one must be a real folder (not a link) owned by this user that
// nobody else may use.
bool PrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

fs::path LocalAppDataFolder() {
  if (TakeAppDataFailure()) return {};
  // Every user reaches the users' folder; only its owner a user's own.
  fs::path folder = MachineFolder("users", kPassableFolderMode) / std::to_string(::geteuid());
  for (const char* part : {"", "AppData", "Local"}) {
    if (*part != '\0') folder /= part;
    if (!PrivateFolder(folder)) return {};
  }
  return folder;
}

void FailLocalAppDataFolderForTesting(int count) {
  std::lock_guard lock(g_app_data_failure_mutex);
  g_app_data_failures_left = count;
}

}  // namespace torven::platform
