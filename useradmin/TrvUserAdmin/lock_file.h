// The lock file that keeps a second copy of the program out when it runs in
// another logon session (copies in one session meet at the mutex first).
//
// The file is locked where it stands, never deleted first: Linux lets a
// delete through while another copy holds the file open, which would let a
// second copy in beside the first. The lock is an exclusive flock, so a
// crashed copy's lock ends with its process; the file it leaves is taken
// over by the next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/unique_fd.h"

namespace torven::useradmin {

inline constexpr char kLockFileName[] = "B972D7342DEC4637BC12A56DD2B8AA9C.lkf";

// What Acquire gives when another copy holds the file.
inline constexpr com::HRESULT kLockHeldByAnotherCopy = com::HRESULT_FROM_WIN32(32);  // ERROR_SHARING_VIOLATION

class CLockFile {
 public:
  CLockFile() = default;
  ~CLockFile() { Release(); }
  CLockFile(const CLockFile&) = delete;
  CLockFile& operator=(const CLockFile&) = delete;

  // Locks the lock file in `folder` (the installation folder's "path"
  // setting). S_OK when this object now holds it; 1, doing nothing, when it
  // already holds one; kLockHeldByAnotherCopy; otherwise HRESULT_FROM_WIN32
  // of the failure: 3 for a folder missing or not absolute, 5 for a link or
  // anything but a regular file at the file's name, or access denied.
  com::HRESULT Acquire(std::u16string_view folder);

  // Deletes the file while still holding its lock (so no other copy ever
  // locks a file about to vanish), then closes it. Failures are ignored.
  void Release();

  const std::filesystem::path& path() const { return path_; }

 private:
  com::HRESULT Lock();

  std::filesystem::path path_;
  platform::UniqueFd file_;
};

// The message a failed Acquire shows: 61985 (another user runs the program)
// only for a file held by another copy, 61952 (the application could not be
// initialised, with the code) for every other failure.
std::uint32_t LockFailureMessage(com::HRESULT result);

}  // namespace torven::useradmin
