#include "useradmin/TrvUserAdmin/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/userdb/db_files.h"
#include "platform/settings/private_file.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin {
namespace {

using com::HRESULT;

// A copy that releases deletes the file while locked; one that opened the old
// file before that finds it gone from the path once it locks, and opens
// again. Each round needs another copy's whole run to fail it, so a few do.
constexpr int kLockAttempts = 8;

HRESULT LastError() { return com::HRESULT_FROM_WIN32(platform::files::FromErrno(errno)); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

HRESULT CLockFile::Acquire(std::u16string_view folder) {
  if (!path_.empty()) return com::S_FALSE;
  const auto parent = userdb::FolderFromSetting(folder);
  if (!parent) return com::HRESULT_FROM_WIN32(parent.error());
  path_ = *parent / kLockFileName;
  const HRESULT result = Lock();
  if (result != com::S_OK) {
    file_.Reset();
    path_.clear();
  }
  return result;
}

HRESULT CLockFile::Lock() {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    // Non-blocking, so a FIFO planted at the name is never waited on.
    file_.Reset(::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file_.valid()) {
      // With O_CREAT a missing name can only be a missing folder; a folder
      // at the name is refused as Windows refuses opening one as a file.
      if (errno == ENOENT) return com::HRESULT_FROM_WIN32(platform::kErrorPathNotFound);
      return errno == EISDIR ? com::HRESULT_FROM_WIN32(platform::kErrorAccessDenied) : LastError();
    }
    struct stat opened {};
    if (::fstat(file_.get(), &opened) != 0) return LastError();
    if (!S_ISREG(opened.st_mode)) return com::HRESULT_FROM_WIN32(platform::kErrorAccessDenied);
    if (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
      return errno == EWOULDBLOCK ? kLockHeldByAnotherCopy : LastError();
    }
    struct stat named {};
    if (::lstat(path_.c_str(), &named) == 0 && SameFile(opened, named)) return com::S_OK;
  }
  return kLockHeldByAnotherCopy;
}

void CLockFile::Release() {
  if (!file_.valid()) return;
  ::unlink(path_.c_str());
  file_.Reset();
  path_.clear();
}

std::uint32_t LockFailureMessage(HRESULT result) {
  return result == kLockHeldByAnotherCopy ? kIdsRunningInOtherSession : kIdsInitializationFailed;
}

}  // namespace torven::useradmin
