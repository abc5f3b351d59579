#include "platform/kernel/named_object_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/machine_root.h"
#include "platform/unique_fd.h"

namespace torven::platform::kernel {
namespace {
namespace fs = std::filesystem;

// Held exclusively around the check whether the object exists and its creation.
constexpr off_t kCreateByte = 0;
// Held shared by every open file while it lives.
constexpr off_t kInUseByte = 1;

Win32Error FromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:  // the name is a symbolic link; we never follow one
      return kErrorAccessDenied;
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case ENOMEM:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EMFILE:
    case ENFILE:
      return kErrorNotEnoughMemory;
    case EINVAL:
    case ENAMETOOLONG:
      return kErrorInvalidParameter;
    default:
      return kErrorInternal;
  }
}

// Object names are free text ("Global\\Name", names built from device
// serials). Each maps to one file name: bytes outside printable ASCII, '/',
// '\\', '%' and a leading '.' become %XX. So distinct names give distinct
// files, and no name can leave the folder or be "." or "..". Case is kept:
// names are case-sensitive. nullopt when the file name would be too long.
std::optional<std::string> ObjectFileName(std::string_view name) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  file.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool plain = c > 0x20 && c < 0x7F && c != '/' && c != '\\' && c != '%' && !(i == 0 && c == '.');
    if (plain) {
      file.push_back(static_cast<char>(c));
    } else {
      file += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
    if (file.size() > NAME_MAX) return std::nullopt;
  }
  return file;
}

fs::path KernelFolder(std::string_view kind) {
  MachineFolder("kernel");  // made first, so that it too is private (0700)
  return MachineFolder(fs::path("kernel") / kind);
}

class Mapping {
 public:
  Mapping(int fd, std::size_t size)
      : address_(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)), size_(size) {}
  ~Mapping() {
    if (address_ != MAP_FAILED) munmap(address_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  bool ok() const { return address_ != MAP_FAILED; }
  std::span<std::byte> bytes() const { return {static_cast<std::byte*>(address_), size_}; }
  void* release() { return std::exchange(address_, MAP_FAILED); }

 private:
  void* address_;
  std::size_t size_;
};

// Sets (or with F_UNLCK drops) an open-file-description lock on one byte;
// 0 or the errno. Such locks belong to the open file, not to the process, so
// two opens in one process exclude each other as two processes would.
int LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

class CreateLock {
 public:
  explicit CreateLock(int fd) : fd_(fd), error_(LockByte(fd, kCreateByte, F_WRLCK, /*wait=*/true)) {}
  ~CreateLock() {
    if (error_ == 0) LockByte(fd_, kCreateByte, F_UNLCK, false);
  }
  CreateLock(const CreateLock&) = delete;
  CreateLock& operator=(const CreateLock&) = delete;

  int error() const { return error_; }

 private:
  int fd_;
  int error_;
};

// Refuses anything in the folder that is not a plain file of our own.
Status CheckOwnFile(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return FromErrno(errno);
  if (!S_ISREG(status.st_mode) || status.st_uid != geteuid()) return kErrorAccessDenied;
  return kSuccess;
}

Status CheckSize(int fd, std::size_t size) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return FromErrno(errno);
  if (static_cast<std::uint64_t>(status.st_size) != size) return kErrorInvalidParameter;
  return kSuccess;
}

// Empties the file and regrows it, so the new object starts zero-filled.
Status Recreate(int fd, std::size_t size) {
  if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0 || fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    return FromErrno(errno);
  }
  return kSuccess;
}

Result<OpenedObjectFile> OpenFile(const fs::path& path, std::size_t size,
                                  const NamedObjectFile::Initialise& initialise) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
  if (fd.get() < 0) return Result<OpenedObjectFile>::Error(FromErrno(errno));
  if (Status own = CheckOwnFile(fd.get()); !own) return Result<OpenedObjectFile>::Error(own.error());

  const CreateLock create_lock(fd.get());
  if (create_lock.error() != 0) return Result<OpenedObjectFile>::Error(FromErrno(create_lock.error()));
  const int sole = LockByte(fd.get(), kInUseByte, F_WRLCK, /*wait=*/false);
  const bool existed = sole == EAGAIN || sole == EACCES;
  if (sole != 0 && !existed) return Result<OpenedObjectFile>::Error(FromErrno(sole));

  if (Status sized = existed ? CheckSize(fd.get(), size) : Recreate(fd.get(), size); !sized) {
    return Result<OpenedObjectFile>::Error(sized.error());
  }
  Mapping mapping(fd.get(), size);
  if (!mapping.ok()) return Result<OpenedObjectFile>::Error(FromErrno(errno));
  if (!existed) {
    if (Status ready = initialise(mapping.bytes()); !ready) return Result<OpenedObjectFile>::Error(ready.error());
  }
  // A creator turns its sole hold into a shared one; others join the holders.
  if (const int error = LockByte(fd.get(), kInUseByte, F_RDLCK, false); error != 0) {
    return Result<OpenedObjectFile>::Error(FromErrno(error));
  }
  auto file = std::make_shared<NamedObjectFile>(fd.get(), mapping.bytes().data(), size);
  fd.Release();
  mapping.release();
  return OpenedObjectFile{std::move(file), existed};
}

// The named objects this process has open, by file path.
class OpenFiles {
 public:
  std::mutex& mutex() { return mutex_; }

  std::shared_ptr<NamedObjectFile> Find(const std::string& path) const {
    const auto found = files_.find(path);
    return found == files_.end() ? nullptr : found->second.lock();
  }

  void Remember(const std::string& path, const std::shared_ptr<NamedObjectFile>& file) {
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    files_[path] = file;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<NamedObjectFile>> files_;
};

OpenFiles& ProcessOpenFiles() {
  static OpenFiles files;
  return files;
}

}  // namespace

Result<OpenedObjectFile> NamedObjectFile::Open(std::string_view kind, std::string_view name, std::size_t size,
                                               const Initialise& initialise) {
  if (name.empty() || size == 0 || static_cast<std::uint64_t>(size) > std::numeric_limits<off_t>::max()) {
    return Result<OpenedObjectFile>::Error(kErrorInvalidParameter);
  }
  try {
    const std::optional<std::string> file_name = ObjectFileName(name);
    if (!file_name) return Result<OpenedObjectFile>::Error(kErrorInvalidParameter);
    const std::string path = KernelFolder(kind) / *file_name;

    OpenFiles& files = ProcessOpenFiles();
    const std::lock_guard lock(files.mutex());
    if (std::shared_ptr<NamedObjectFile> open = files.Find(path)) {
      if (open->Bytes().size() != size) return Result<OpenedObjectFile>::Error(kErrorInvalidParameter);
      return OpenedObjectFile{std::move(open), true};
    }
    Result<OpenedObjectFile> opened = OpenFile(path, size, initialise);
    if (opened) files.Remember(path, opened->file);
    return opened;
  } catch (const std::bad_alloc&) {
    return Result<OpenedObjectFile>::Error(kErrorNotEnoughMemory);
  }
}

NamedObjectFile::NamedObjectFile(int fd, void* mapping, std::size_t size) : fd_(fd), mapping_(mapping), size_(size) {}

NamedObjectFile::~NamedObjectFile() {
  munmap(mapping_, size_);
  close(fd_);
}

}  // namespace torven::platform::kernel
