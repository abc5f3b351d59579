// Whole-file reads and atomic writes of files private to their owner, for the
// services that keep small machine files under the machine root.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::platform::files {

// The Win32 number for an errno value of a file call.
Win32Error FromErrno(int error);

// Writes `bytes` as `folder`/`file` with `mode`, through a synced temporary
// file renamed over the old one, so neither a reader nor a crash ever sees a
// half-written file.
Status WriteFileAtomically(const std::filesystem::path& folder, const std::string& file,
                           std::span<const std::uint8_t> bytes, mode_t mode);

// A whole regular file (no symbolic link followed) of at most `max_size`
// bytes (13 when larger), with its status as opened.
struct FileContents {
  SecureBytes bytes;
  struct stat info {};
};
Result<FileContents> ReadPrivateFile(const std::filesystem::path& path, std::size_t max_size);

}  // namespace torven::platform::files
