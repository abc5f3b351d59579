#include "common/userdb/db_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "common/userdb/db_layout.h"
#include "platform/settings/private_file.h"

namespace torven::userdb {
namespace {

using platform::Win32Error;
namespace files = platform::files;
namespace fs = std::filesystem;

constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kFolderMode = S_IRWXU;

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a failed close (a late write error).
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

void (*write_step_hook)(WriteStep) = nullptr;

void Reached(WriteStep step) {
  if (write_step_hook != nullptr) write_step_hook(step);
}

Win32Error LastError() { return files::FromErrno(errno); }

Win32Error WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return files::FromErrno(written < 0 ? errno : ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return platform::kSuccess;
}

// Clears the temporary's name: a regular file of ours is a writer's
// leftover; anything else was put there by someone else and is refused.
Win32Error ClearStaleTemp(const fs::path& temp) {
  struct stat info {};
  if (::lstat(temp.c_str(), &info) != 0) return errno == ENOENT ? platform::kSuccess : LastError();
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return platform::kErrorAccessDenied;
  return ::unlink(temp.c_str()) == 0 || errno == ENOENT ? platform::kSuccess : LastError();
}

Win32Error SyncFolder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) return LastError();
  return platform::kSuccess;
}

// The temporary's name while this writer's new file holds it: removed
// unless it was renamed into place.
class CreatedTemp {
 public:
  explicit CreatedTemp(const fs::path& path) : path_(path) {}
  ~CreatedTemp() {
    if (!renamed_) ::unlink(path_.c_str());
  }
  CreatedTemp(const CreatedTemp&) = delete;
  CreatedTemp& operator=(const CreatedTemp&) = delete;
  void Renamed() { renamed_ = true; }

 private:
  const fs::path& path_;
  bool renamed_ = false;
};

// Writes, syncs and closes the new temporary.
Win32Error FillTemp(UniqueFd& fd, std::span<const std::uint8_t> bytes) {
  if (::fchmod(fd.get(), kFileMode) != 0) return LastError();
  if (const Win32Error error = WriteAll(fd.get(), bytes); error != platform::kSuccess) return error;
  Reached(WriteStep::kTempWritten);
  if (::fsync(fd.get()) != 0 || !fd.Close()) return LastError();
  Reached(WriteStep::kTempSynced);
  return platform::kSuccess;
}

}  // namespace

Win32Error ReadRegularFile(const fs::path& path, std::size_t max_size, platform::SecureBytes& bytes) {
  // Looked at before it is opened, so a FIFO or device is never opened at
  // all; the status of the open file is what is believed.
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return LastError();
  if (!S_ISREG(named.st_mode)) return platform::kErrorAccessDenied;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) return LastError();
  if (!S_ISREG(info.st_mode) || !files::PrivateToOwner(info)) return platform::kErrorAccessDenied;
  if (static_cast<std::uint64_t>(info.st_size) > max_size) return platform::kErrorNotEnoughMemory;
  platform::SecureBytes contents;
  try {
    contents.resize(static_cast<std::size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
  std::size_t total = 0;
  while (total < contents.size()) {
    const ssize_t got = ::read(fd.get(), contents.data() + total, contents.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return LastError();
    if (got == 0) return kErrorBadLength;
    total += static_cast<std::size_t>(got);
  }
  bytes = std::move(contents);
  return platform::kSuccess;
}

bool PathExists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Win32Error ReplaceFile(const fs::path& folder, const char* name, std::span<const std::uint8_t> bytes) {
  const fs::path temp = folder / kTempFile;
  if (const Win32Error error = ClearStaleTemp(temp); error != platform::kSuccess) return error;
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (fd.get() < 0) {
    // Something put there since it was cleared is not ours to remove; the
    // name is new, so a missing name can only be a missing folder.
    if (errno == EEXIST) return platform::kErrorAccessDenied;
    return errno == ENOENT ? platform::kErrorPathNotFound : LastError();
  }
  CreatedTemp created(temp);
  if (const Win32Error error = FillTemp(fd, bytes); error != platform::kSuccess) return error;
  if (std::rename(temp.c_str(), (folder / name).c_str()) != 0) return LastError();
  created.Renamed();
  Reached(WriteStep::kRenamed);
  if (const Win32Error error = SyncFolder(folder); error != platform::kSuccess) return error;
  Reached(WriteStep::kFolderSynced);
  return platform::kSuccess;
}

Win32Error MakePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return LastError();
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return LastError();
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return platform::kErrorAccessDenied;
  return ::chmod(folder.c_str(), kFolderMode) == 0 ? platform::kSuccess : LastError();
}

void SetWriteStepHookForTesting(void (*hook)(WriteStep step)) { write_step_hook = hook; }

}  // namespace torven::userdb
