#include "platform/settings/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "platform/unique_fd.h"

namespace torven::platform::files {
namespace {

namespace fs = std::filesystem;

constexpr Win32Error kErrorDiskFull = 112;
constexpr Win32Error kErrorBadLength = 24;

Status WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return FromErrno(written < 0 ? errno : ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

void (*write_step_hook)(WriteStep) = nullptr;

void Reached(WriteStep step) {
  if (write_step_hook != nullptr) write_step_hook(step);
}

// A new temporary beside the file, made by this call (mode 0600 until the
// caller sets the file's own): a unique name, or the caller's. Whatever
// stands at the caller's name (a temporary left by a crash, or a file or
// symbolic link put there by someone else) is removed, never written through
// or renamed into place; unlink removes a link, not its target. A folder
// there cannot be unlinked, and fails the write.
int CreateTemp(std::string& temp) {
  if (temp.ends_with("XXXXXX")) return ::mkstemp(temp.data());  // exclusive, mode 0600
  ::unlink(temp.c_str());
  return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

Status SyncFolder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) return FromErrno(errno);
  return {};
}

}  // namespace

Win32Error FromErrno(int error) {
  switch (error) {
    case EACCES: case EPERM: case EROFS: return kErrorAccessDenied;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EEXIST: return kErrorAlreadyExists;
    case EWOULDBLOCK: return kErrorSharingViolation;
    case ENOSPC: case EDQUOT: return kErrorDiskFull;
    case ENOMEM: return kErrorNotEnoughMemory;
    case ELOOP: return kErrorAccessDenied;  // a symbolic link where a file belongs
    default: return kErrorInternal;
  }
}

Status WriteFileAtomically(const fs::path& folder, const std::string& file, std::span<const std::uint8_t> bytes,
                           mode_t mode, const std::string& temp_name) {
  std::string temp = (folder / (temp_name.empty() ? ".tmp-XXXXXX" : temp_name)).string();
  UniqueFd fd(CreateTemp(temp));
  if (!fd.valid()) {
    // The file is new, so a missing name can only be a missing folder, and
    // a name still taken is something not ours to remove.
    if (errno == ENOENT) return kErrorPathNotFound;
    return errno == EEXIST ? kErrorAccessDenied : FromErrno(errno);
  }
  Status status = ::fchmod(fd.get(), mode) == 0 ? WriteAll(fd.get(), bytes) : Status(FromErrno(errno));
  if (status) Reached(WriteStep::kTempWritten);
  if (status && ::fsync(fd.get()) != 0) status = FromErrno(errno);
  if (status && !fd.Close()) status = FromErrno(errno);
  if (status) Reached(WriteStep::kTempSynced);
  if (status && std::rename(temp.c_str(), (folder / file).c_str()) != 0) status = FromErrno(errno);
  if (!status) {
    ::unlink(temp.c_str());
    return status;
  }
  Reached(WriteStep::kRenamed);
  status = SyncFolder(folder);
  if (status) Reached(WriteStep::kFolderSynced);
  return status;
}

Status WriteFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes, mode_t mode) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return WriteFileAtomically(folder, path.filename().string(), bytes, mode);
}

void SetWriteStepHookForTesting(void (*hook)(WriteStep step)) { write_step_hook = hook; }

bool PrivateToOwner(const struct stat& info) {
  const bool trusted_owner = info.st_uid == 0 || info.st_uid == ::geteuid();
  return trusted_owner && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

Result<FileContents> ReadPrivateFile(const fs::path& path, std::size_t max_size) {
  using Read = Result<FileContents>;
  // Looked at before it is opened, so a FIFO or device is never opened at
  // all (its reader would wait for a writer); O_NONBLOCK keeps one put there
  // since from blocking the open, and the status of the open file is what is
  // believed.
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return Read::Error(FromErrno(errno));
  if (!S_ISREG(named.st_mode)) return Read::Error(kErrorAccessDenied);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  FileContents contents;
  if (!fd.valid() || ::fstat(fd.get(), &contents.info) != 0) return Read::Error(FromErrno(errno));
  if (!S_ISREG(contents.info.st_mode)) return Read::Error(kErrorAccessDenied);
  if (static_cast<std::uint64_t>(contents.info.st_size) > max_size) return Read::Error(kErrorInvalidData);
  try {
    contents.bytes.resize(static_cast<std::size_t>(contents.info.st_size));
  } catch (const std::bad_alloc&) {
    return Read::Error(kErrorNotEnoughMemory);
  }
  std::size_t total = 0;
  while (total < contents.bytes.size()) {
    const ssize_t got = ::read(fd.get(), contents.bytes.data() + total, contents.bytes.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Read::Error(FromErrno(errno));
    // The file shrank while it was read: what was read is not the file.
    if (got == 0) return Read::Error(kErrorBadLength);
    total += static_cast<std::size_t>(got);
  }
  return contents;
}

}  // namespace torven::platform::files
