/*
 * Turns the configured folder into a path, reads files whole from it and replaces them whole.
 * Reading and replacing are left to the platform's file calls, with Win32 numbers as results and
 * errno translated by LastError. No state is kept between calls.
 */
#include "common/userdb/db_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/userdb/db_layout.h"
#include "platform/settings/private_file.h"
#include "platform/text.h"

namespace torven::userdb {
namespace {

using platform::Win32Error;
namespace files = platform::files;
namespace fs = std::filesystem;

constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kFolderMode = S_IRWXU;

Win32Error LastError() { return files::FromErrno(errno); }

}  // namespace

platform::Result<fs::path> FolderFromSetting(std::u16string_view value) {
  const auto bad = platform::Result<fs::path>::Error(platform::kErrorPathNotFound);
  if (value.empty() || value.size() > kMaxLocationChars || value.front() != u'/') return bad;
  auto folder = platform::text::Utf16ToUtf8(value);
  if (!folder) return bad;
  // "/opt/torven" becomes "/opt/torven/", while "/" stays as it is.
  if (folder->back() != '/') folder->push_back('/');
  return fs::path(*folder);
}

Win32Error ReadRegularFile(const fs::path& path, std::size_t max_size, platform::SecureBytes& bytes) {
  auto contents = files::ReadPrivateFile(path, max_size);
  // The database's callers tell a file above its room by 8.
  if (contents.error() == platform::kErrorInvalidData) return platform::kErrorNotEnoughMemory;
  if (!contents) return contents.error();
  // Checked before the move below, so a refused file leaves the caller's buffer as it was.
  if (!files::PrivateToOwner(contents->info)) return platform::kErrorAccessDenied;
  bytes = std::move(contents->bytes);
  return platform::kSuccess;
}

bool PathExists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Win32Error ReplaceFile(const fs::path& folder, const char* name, std::span<const std::uint8_t> bytes) {
  return files::WriteFileAtomically(folder, name, bytes, kFileMode, kTempFile).error();
}

Win32Error MakePrivateFolder(const fs::path& folder) {
  // An existing name is not yet a failure: the lstat below decides whether it is a folder of this
  // user.
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return LastError();
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return LastError();
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return platform::kErrorAccessDenied;
  // The umask may narrow mkdir's mode and an existing folder keeps its old one, so the mode is set
  // again for both.
  return ::chmod(folder.c_str(), kFolderMode) == 0 ? platform::kSuccess : LastError();
}

}  // namespace torven::userdb
