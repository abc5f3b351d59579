// Whole-file reads and atomic writes of files private to their owner, for the
// services that keep small machine files under the machine root.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::platform::files {

// ERROR_SHARING_VIOLATION: the file is open elsewhere without sharing.
inline constexpr Win32Error kErrorSharingViolation = 32;

// The Win32 number for an errno value of a file call.
TORVEN_PLATFORM_API Win32Error FromErrno(int error);

// Writes `bytes` as `folder`/`file` with `mode`, through a synced temporary
// file renamed over the old one, then syncs the folder, so neither a reader
// nor a crash ever sees a half-written file. The temporary gets a fresh
// unique name, or `temp_name` when the caller gives one (it then holds a
// lock that keeps other writers of that name away); either way it is a new
// file this call made exclusively, so nothing planted at its name is written
// through or renamed into place: what stands there is removed first (a
// link, not its target), and a folder there fails the write with 5. It is
// removed when the write fails.
TORVEN_PLATFORM_API Status WriteFileAtomically(const std::filesystem::path& folder, const std::string& file,
                                               std::span<const std::uint8_t> bytes, mode_t mode,
                                               const std::string& temp_name = {});

// The bytes of a text, for the writers below.
inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The same for the file at `path` (a bare name is in the current folder),
// through a temporary of a fresh unique name.
TORVEN_PLATFORM_API Status WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                               mode_t mode);

// The steps of WriteFileAtomically, in order, for tests that end a process
// at each one to show a crash leaves the old or the new file.
enum class WriteStep { kTempWritten, kTempSynced, kRenamed, kFolderSynced };
// Called after each step (none by default); only tests set it.
TORVEN_PLATFORM_API void SetWriteStepHookForTesting(void (*hook)(WriteStep step));

// True for a file of root or of this process's user that nobody else may
// read or write: the only files whose content may be believed.
TORVEN_PLATFORM_API bool PrivateToOwner(const struct stat& info);

// A whole regular file of at most `max_size` bytes, with its status as
// opened: 2 when there is none; 5 for anything but a regular file (a link,
// folder, FIFO or device is refused at once, never waited on); 13 above
// `max_size`; 24 when fewer bytes could be read than the file had. Whether
// its owner and mode make it believable is the caller's (PrivateToOwner).
struct FileContents {
  SecureBytes bytes;
  struct stat info {};
};
TORVEN_PLATFORM_API Result<FileContents> ReadPrivateFile(const std::filesystem::path& path, std::size_t max_size);

}  // namespace torven::platform::files
