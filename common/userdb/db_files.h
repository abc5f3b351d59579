// The database folder's files: reads that never block on, follow or believe
// anything but a private regular file, and writes through a temporary that
// is created afresh, so nothing planted under its name is written through
// or renamed into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::userdb {

// The whole file at `path`: 2 when there is none; 5 for anything but a
// regular file (a link, folder, FIFO or device is never opened) or one not
// private to root or this process's user; 8 above `max_size` bytes; 24
// when fewer bytes were read than the file had.
platform::Win32Error ReadRegularFile(const std::filesystem::path& path, std::size_t max_size,
                                     platform::SecureBytes& bytes);

// True when anything stands at `path` (a link is not followed).
bool PathExists(const std::filesystem::path& path);

// Replaces `folder`/`name` with `bytes` (mode 0600) through `folder`/
// kTempFile, synced, renamed over it, and the folder synced. The temporary
// is created exclusively; a stale one of ours (a regular file of this
// user) is removed first, anything else there gives 5 and stays.
platform::Win32Error ReplaceFile(const std::filesystem::path& folder, const char* name,
                                 std::span<const std::uint8_t> bytes);

// A folder of ours (0700), never a link planted in its place.
platform::Win32Error MakePrivateFolder(const std::filesystem::path& folder);

// The steps of ReplaceFile, in order, for tests that end a process at each
// one to show that a crash leaves a readable database.
enum class WriteStep { kTempWritten, kTempSynced, kRenamed, kFolderSynced };
// Called after each step (none by default); only tests set it.
void SetWriteStepHookForTesting(void (*hook)(WriteStep step));

}  // namespace torven::userdb
