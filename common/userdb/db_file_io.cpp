// Where the database lives, and its whole-file reads and writes.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "common/crypt/data_key.h"
#include "common/settings/reg_key_ex.h"
#include "common/userdb/db_layout.h"
#include "common/userdb/trv_db_file.h"
#include "platform/settings/private_file.h"
#include "platform/text.h"

namespace torven {
namespace {

using platform::Win32Error;
namespace files = platform::files;
namespace fs = std::filesystem;

constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kFolderMode = S_IRWXU;

// The folder named by the settings, with its trailing separator; 3 for
// anything but an absolute path of a sane length.
platform::Result<fs::path> DatabaseFolder() {
  const auto bad = platform::Result<fs::path>::Error(platform::kErrorPathNotFound);
  CRegKeyEx key;
  std::u16string value;
  if (key.Open(platform::registry::Hive::kLocalMachine, userdb::kLocationKey) != platform::kSuccess ||
      key.QueryStringValue(userdb::kLocationValue, value) != platform::kSuccess ||
      value.empty() || value.size() > userdb::kMaxLocationChars || value.front() != u'/') {
    return bad;
  }
  auto folder = platform::text::Utf16ToUtf8(value);
  if (!folder) return bad;
  if (folder->back() != '/') folder->push_back('/');
  return fs::path(*folder);
}

Win32Error ReadFileBytes(const fs::path& file, platform::SecureBytes& bytes) {
  auto contents = files::ReadPrivateFile(file, userdb::kMaxFileSize);
  if (!contents) {
    // The reader's only 13 is a file above the cap.
    return contents.error() == platform::kErrorInvalidData ? platform::kErrorNotEnoughMemory : contents.error();
  }
  if (!files::PrivateToOwner(contents->info)) return platform::kErrorAccessDenied;
  if (contents->bytes.size() != static_cast<std::size_t>(contents->info.st_size)) return userdb::kErrorBadLength;
  bytes = std::move(contents->bytes);
  return platform::kSuccess;
}

// A folder of ours, never a link planted in its place.
Win32Error MakePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return files::FromErrno(errno);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return files::FromErrno(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return platform::kErrorAccessDenied;
  return ::chmod(folder.c_str(), kFolderMode) == 0 ? platform::kSuccess : files::FromErrno(errno);
}

}  // namespace

TrvDbFile::TrvDbFile() {
  auto folder = DatabaseFolder();
  if (!folder) {
    location_error_ = folder.error();
    return;
  }
  folder_ = *folder;
  backup_folder_ = folder_ / userdb::kBackupFolder;
  main_file_ = folder_ / userdb::kDatabaseFile;
  backup_file_ = backup_folder_ / userdb::kDatabaseFile;
}

Win32Error TrvDbFile::DecryptBuffer(std::uint8_t* buffer, std::uint32_t* length, std::u16string_view iv_text) {
  if (buffer == nullptr || length == nullptr || *length == 0 || iv_text.empty()) {
    return platform::kErrorInvalidParameter;
  }
  SecureArray plain;
  const Win32Error error = DecryptWithDataKey(iv_text, plain, std::span(buffer, *length));
  if (error != platform::kSuccess) return error;
  // Padding only shortens: the plain bytes always fit where the ciphertext was.
  std::copy_n(plain.GetData(), plain.GetCount(), buffer);
  *length = static_cast<std::uint32_t>(plain.GetCount());
  return platform::kSuccess;
}

Win32Error TrvDbFile::EncryptBuffer(std::uint8_t* buffer, std::uint32_t* length, std::uint32_t capacity,
                                    std::u16string_view iv_text) {
  if (length == nullptr || *length == 0 || capacity == 0 || iv_text.empty()) return platform::kErrorInvalidParameter;
  SecureArray input;
  if (!input.SetCount(*length)) return platform::kErrorNotEnoughMemory;
  if (buffer != nullptr) std::copy_n(buffer, *length, input.GetData());
  SecureArray ciphertext;
  const Win32Error error = EncryptWithDataKey(iv_text, ciphertext, std::span(input.GetData(), input.GetCount()));
  if (error != platform::kSuccess) return error;
  if (buffer != nullptr) {
    if (ciphertext.GetCount() > capacity) return platform::kErrorMoreData;
    std::copy_n(ciphertext.GetData(), ciphertext.GetCount(), buffer);
  }
  *length = static_cast<std::uint32_t>(ciphertext.GetCount());
  return platform::kSuccess;
}

Win32Error TrvDbFile::ReadDecrypted(std::uint8_t* buffer, std::uint64_t* size) const {
  if (size == nullptr) return platform::kErrorInvalidParameter;
  const std::uint64_t capacity = *size;
  *size = 0;
  if (location_error_ != platform::kSuccess) return location_error_;
  platform::SecureBytes bytes;
  if (const Win32Error error = ReadFileBytes(main_file_, bytes); error != platform::kSuccess) return error;
  if (buffer == nullptr) {
    *size = bytes.size();
    return platform::kSuccess;
  }
  // The file read is the one decrypted, whatever size was asked before.
  if (bytes.size() > capacity) return platform::kErrorMoreData;
  std::copy(bytes.begin(), bytes.end(), buffer);
  auto length = static_cast<std::uint32_t>(bytes.size());
  const Win32Error error = DecryptBuffer(buffer, &length, userdb::kIvText);
  if (error == platform::kSuccess) *size = length;
  return error;
}

Win32Error TrvDbFile::ReadImage(std::size_t spare, platform::SecureBytes& image, std::uint32_t* length) const {
  if (location_error_ != platform::kSuccess) return location_error_;
  platform::SecureBytes bytes;
  const Win32Error error = ReadFileBytes(main_file_, bytes);
  if (error == platform::kErrorFileNotFound || (error == platform::kSuccess && bytes.empty())) return kNoDatabase;
  if (error != platform::kSuccess) return error;
  auto plain_length = static_cast<std::uint32_t>(bytes.size());
  if (const Win32Error error = DecryptBuffer(bytes.data(), &plain_length, userdb::kIvText);
      error != platform::kSuccess) {
    return error;
  }
  if (plain_length < userdb::kHeaderSize) return platform::kErrorInvalidParameter;
  try {
    image.assign(bytes.begin(), bytes.begin() + plain_length);
    image.resize(plain_length + spare);
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
  *length = plain_length;
  return platform::kSuccess;
}

Win32Error TrvDbFile::ReadExistingImage(std::size_t spare, platform::SecureBytes& image,
                                        std::uint32_t* length) const {
  const Win32Error error = ReadImage(spare, image, length);
  return error == kNoDatabase ? userdb::kErrorBadLength : error;
}

Win32Error TrvDbFile::ReadOrStartImage(std::size_t spare, platform::SecureBytes& image, std::uint32_t* length) const {
  const Win32Error error = ReadImage(spare, image, length);
  if (error != kNoDatabase) return error;
  image.assign(userdb::kHeader.begin(), userdb::kHeader.end());
  image.resize(userdb::kHeaderSize + spare);
  *length = static_cast<std::uint32_t>(userdb::kHeaderSize);
  return platform::kSuccess;
}

Win32Error TrvDbFile::WriteEncrypted(std::uint8_t* buffer, std::uint32_t* length, std::uint32_t capacity) const {
  if (length == nullptr || *length == 0 || capacity == 0) return platform::kErrorInvalidParameter;
  if (buffer == nullptr) return EncryptBuffer(nullptr, length, capacity, userdb::kIvText);
  if (location_error_ != platform::kSuccess) return location_error_;
  if (const Win32Error error = EncryptBuffer(buffer, length, capacity, userdb::kIvText); error != platform::kSuccess) {
    return error;
  }
  const std::span<const std::uint8_t> ciphertext(buffer, *length);
  const platform::Status written =
      files::WriteFileAtomically(folder_, userdb::kDatabaseFile, ciphertext, kFileMode, userdb::kTempFile);
  if (!written) return written.error();
  return CopyToBackup(ciphertext);
}

Win32Error TrvDbFile::WriteBuffer(std::span<const std::uint8_t> content) const {
  if (content.empty() || content.size() > userdb::kMaxFileSize) return platform::kErrorInvalidParameter;
  auto length = static_cast<std::uint32_t>(content.size());
  if (const Win32Error error = WriteEncrypted(nullptr, &length, length); error != platform::kSuccess) return error;
  platform::SecureBytes buffer;
  try {
    buffer.resize(length);
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
  std::copy(content.begin(), content.end(), buffer.begin());
  auto plain_length = static_cast<std::uint32_t>(content.size());
  return WriteEncrypted(buffer.data(), &plain_length, length);
}

Win32Error TrvDbFile::CopyToBackup(std::span<const std::uint8_t> ciphertext) const {
  if (location_error_ != platform::kSuccess) return location_error_;
  if (const Win32Error error = MakePrivateFolder(backup_folder_); error != platform::kSuccess) return error;
  return files::WriteFileAtomically(backup_folder_, userdb::kDatabaseFile, ciphertext, kFileMode, userdb::kTempFile)
      .error();
}

}  // namespace torven
