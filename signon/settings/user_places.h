// Where the sign-on program keeps the calling user's files: the user's
// local application-data folder (SHGetFolderPathW with CSIDL_LOCAL_APPDATA
// and CSIDL_FLAG_CREATE). One function, so that the platform's folder is
// named in one place.
#pragma once

#include <filesystem>

namespace torven::signon {

// The folder, created when missing; empty when it cannot be obtained.
std::filesystem::path LocalAppDataFolder();

}  // namespace torven::signon
