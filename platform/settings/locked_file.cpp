/*
 * Owns one file descriptor together with the lock taken on it, from Open until destruction or a
 * move. Open refuses anything but a regular file and does not wait for a lock held elsewhere.
 * Reading goes by explicit offsets and CountLineFeeds is built on ForEachBlock, while Append seeks
 * to the end first, so the calls can be mixed in any order on a suitably opened file.
 */
#include "platform/settings/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace torven::platform::files {

// Leaves -1 in the source, so only one object closes the descriptor and releases the lock.
LockedFile::LockedFile(LockedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<LockedFile> LockedFile::Open(const std::filesystem::path& path, Mode mode) {
  using Opened = Result<LockedFile>;
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
  switch (mode) {
    case Mode::kOpenExisting: flags |= O_RDWR; break;
    case Mode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    // O_NONBLOCK keeps the open from hanging on a pipe with no writer; the regular-file check
    // below then refuses it.
    case Mode::kReadOnly: flags |= O_RDONLY | O_NONBLOCK; break;
  }
  const int fd = ::open(path.c_str(), flags, 0600);
  // With O_NOFOLLOW, a symbolic link as the last path component fails with ELOOP, reported here as
  // access denied.
  if (fd < 0) return Opened::Error(errno == ELOOP ? kErrorAccessDenied : FromErrno(errno));
  // Takes ownership at once, so each early return below closes the descriptor.
  LockedFile file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Opened::Error(FromErrno(errno));
  if (!S_ISREG(info.st_mode)) return Opened::Error(kErrorAccessDenied);
  // Readers can share the file with each other, but a writer excludes both readers and other
  // writers.
  const int lock = mode == Mode::kReadOnly ? LOCK_SH : LOCK_EX;
  if (::flock(fd, lock | LOCK_NB) != 0) return Opened::Error(FromErrno(errno));
  return file;
}

Result<std::uint64_t> LockedFile::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return Result<std::uint64_t>::Error(FromErrno(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

Status LockedFile::ForEachBlock(const std::function<void(std::string_view)>& visit) const {
  std::vector<char> block(kBlockSize);
  for (off_t at = 0;;) {
    // Reads at its own offset and leaves the descriptor's position alone. A short read is passed
    // on as a smaller block, and only a read of 0 ends the loop.
    const ssize_t read = ::pread(fd_, block.data(), block.size(), at);
    if (read < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (read == 0) return kSuccess;
    visit({block.data(), static_cast<std::size_t>(read)});
    at += read;
  }
}

Result<std::uint64_t> LockedFile::CountLineFeeds() const {
  std::uint64_t count = 0;
  const Status read = ForEachBlock([&](std::string_view block) {
    count += static_cast<std::uint64_t>(std::count(block.begin(), block.end(), '\n'));
  });
  if (!read) return Result<std::uint64_t>::Error(read.error());
  return count;
}

Status LockedFile::Append(std::string_view bytes) const {
  if (::lseek(fd_, 0, SEEK_END) < 0) return FromErrno(errno);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    // A write may take only part of the bytes, so the rest is tried again. If a later write fails,
    // what was already written stays in the file.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return kSuccess;
}

}  // namespace torven::platform::files
