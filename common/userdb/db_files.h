// The database folder's files: read only when they are private regular
// files (nothing else is opened or waited on), and replaced through the
// platform's atomic write under the database's own temporary name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::userdb {

// The installation folder named by the settings' "path" value, with its
// trailing separator, for joining file names to; 3 for anything but an
// absolute path of a sane length.
platform::Result<std::filesystem::path> FolderFromSetting(std::u16string_view value);

// The whole file at `path`: 2 when there is none; 5 for anything but a
// regular file (a link, folder, FIFO or device is never waited on) or one not
// private to root or this process's user; 8 above `max_size` bytes; 24
// when fewer bytes were read than the file had.
platform::Win32Error ReadRegularFile(const std::filesystem::path& path, std::size_t max_size,
                                     platform::SecureBytes& bytes);

// True when anything stands at `path` (a link is not followed).
bool PathExists(const std::filesystem::path& path);

// Replaces `folder`/`name` with `bytes` (mode 0600) through `folder`/
// kTempFile, synced, renamed over it, and the folder synced. Whatever stands
// at the temporary's name is removed first (a link, never its target); a
// folder there gives 5.
platform::Win32Error ReplaceFile(const std::filesystem::path& folder, const char* name,
                                 std::span<const std::uint8_t> bytes);

// A folder of ours (0700), never a link planted in its place.
platform::Win32Error MakePrivateFolder(const std::filesystem::path& folder);

}  // namespace torven::userdb
