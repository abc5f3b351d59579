// The per-user folders the system's code asks the shell for
// (SHGetFolderPathW). Each user's folder lies under the machine root, keyed
// by the effective user id as the user's registry hive is, and private to
// that user (0700): other local users may not even list it.
#pragma once

#include <filesystem>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

// CSIDL_LOCAL_APPDATA with CSIDL_FLAG_CREATE: the user's local
// application-data folder, made when missing. An existing folder that is
// not a private folder of this user (a link, a file, another owner, group
// or other access) is refused, so nothing the user keeps there can be read
// or replaced by someone else. Empty on failure.
TORVEN_PLATFORM_API std::filesystem::path LocalAppDataFolder();

// Tests: the next `count` calls of LocalAppDataFolder fail.
TORVEN_PLATFORM_API void FailLocalAppDataFolderForTesting(int count);

}  // namespace torven::platform
