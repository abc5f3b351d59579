#include "logon/common/security_log/log_file_handle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace torven::logon {
namespace {

using platform::Win32Error;

constexpr Win32Error kErrorDiskFull = 112;
constexpr Win32Error kErrorCantResolveFilename = 1921;

}  // namespace

Win32Error Win32ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT: return platform::kErrorFileNotFound;
    case ENOTDIR: return platform::kErrorPathNotFound;
    case EACCES:
    case EPERM: return platform::kErrorAccessDenied;
    case EEXIST: return platform::kErrorAlreadyExists;
    case ELOOP: return kErrorCantResolveFilename;
    case EWOULDBLOCK: return kErrorSharingViolation;
    case ENOSPC: return kErrorDiskFull;
    case ENOMEM: return platform::kErrorNotEnoughMemory;
    default: return platform::kErrorInternal;
  }
}

LogFileHandle::LogFileHandle(LogFileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LogFileHandle& LogFileHandle::operator=(LogFileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LogFileHandle::~LogFileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

platform::Result<LogFileHandle> LogFileHandle::Open(const std::filesystem::path& path, Mode mode) {
  using Opened = platform::Result<LogFileHandle>;
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
  switch (mode) {
    case Mode::kOpenExisting: flags |= O_RDWR; break;
    case Mode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case Mode::kReadOnly: flags |= O_RDONLY | O_NONBLOCK; break;
  }
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return Opened::Error(errno == ELOOP ? platform::kErrorAccessDenied : Win32ErrorOfErrno(errno));
  LogFileHandle file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Opened::Error(Win32ErrorOfErrno(errno));
  if (!S_ISREG(info.st_mode)) return Opened::Error(platform::kErrorAccessDenied);
  const int lock = mode == Mode::kReadOnly ? LOCK_SH : LOCK_EX;
  if (::flock(fd, lock | LOCK_NB) != 0) return Opened::Error(Win32ErrorOfErrno(errno));
  return file;
}

platform::Result<std::uint64_t> LogFileHandle::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return platform::Result<std::uint64_t>::Error(Win32ErrorOfErrno(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

platform::Status LogFileHandle::ForEachBlock(const std::function<void(std::string_view)>& visit) const {
  std::vector<char> block(kBlockSize);
  for (off_t at = 0;;) {
    const ssize_t read = ::pread(fd_, block.data(), block.size(), at);
    if (read < 0) {
      if (errno == EINTR) continue;
      return Win32ErrorOfErrno(errno);
    }
    if (read == 0) return platform::kSuccess;
    visit({block.data(), static_cast<std::size_t>(read)});
    at += read;
  }
}

platform::Result<std::uint64_t> LogFileHandle::CountLineFeeds() const {
  std::uint64_t count = 0;
  const platform::Status read = ForEachBlock([&](std::string_view block) {
    count += static_cast<std::uint64_t>(std::count(block.begin(), block.end(), '\n'));
  });
  if (!read) return platform::Result<std::uint64_t>::Error(read.error());
  return count;
}

platform::Status LogFileHandle::Append(std::string_view bytes) const {
  if (::lseek(fd_, 0, SEEK_END) < 0) return Win32ErrorOfErrno(errno);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Win32ErrorOfErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return platform::kSuccess;
}

}  // namespace torven::logon
