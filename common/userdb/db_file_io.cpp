// Where the database lives, and its whole-file reads and writes: each copy
// (the main file and the backup) is checked against its digest, its header
// and its items before anything in it is believed, and a main file that
// fails is replaced by a backup that passes.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/crypt/data_key.h"
#include "common/settings/reg_key_ex.h"
#include "common/userdb/db_digest.h"
#include "common/userdb/db_files.h"
#include "common/userdb/db_layout.h"
#include "common/userdb/trv_db_file.h"
#include "platform/crypto.h"
#include "platform/event_log.h"
#include "platform/text.h"

namespace torven {
namespace {

using platform::Win32Error;
namespace fs = std::filesystem;

constexpr char kEventSource[] = "TorvenUserDatabase";
// The message table's warning entry is "%1": the inserted string is the text.
constexpr std::uint32_t kBackupUsedEventId = 0x80000000u;

// The folder named by the settings.
platform::Result<fs::path> DatabaseFolder() {
  CRegKeyEx key;
  std::u16string value;
  if (key.Open(platform::registry::Hive::kLocalMachine, userdb::kLocationKey) != platform::kSuccess ||
      key.QueryStringValue(userdb::kLocationValue, value) != platform::kSuccess) {
    return platform::Result<fs::path>::Error(platform::kErrorPathNotFound);
  }
  return userdb::FolderFromSetting(value);
}

// The digest file's values, read once before the copy and once after it:
// a writer that replaces both while they are read leaves the copy read
// listed in one of the two, since at every moment the file lists the copy.
class DigestListing {
 public:
  explicit DigestListing(const fs::path& folder) : folder_(folder) { before_ = Read(); }

  // 0 when `ciphertext`, read since this was made, is listed. With no
  // digest file the copy is from before digests were kept, believed only
  // when `unlisted_allowed` (see LoadDatabase).
  Win32Error Check(std::span<const std::uint8_t> ciphertext, bool unlisted_allowed) {
    const Win32Error after = Read();
    if (before_ == platform::kErrorFileNotFound && after == platform::kErrorFileNotFound) {
      return unlisted_allowed ? platform::kSuccess : platform::crypto::kNteBadData;
    }
    if (before_ != platform::kSuccess && after != platform::kSuccess) {
      return before_ == platform::kErrorFileNotFound ? after : before_;
    }
    userdb::Digest digest{};
    if (const Win32Error error = userdb::DigestOf(ciphertext, digest); error != platform::kSuccess) return error;
    return std::ranges::find(listed_, digest) != listed_.end() ? platform::kSuccess : platform::crypto::kNteBadData;
  }

 private:
  Win32Error Read() {
    std::vector<userdb::Digest> values;
    const Win32Error error = userdb::ReadDigests(folder_, values);
    listed_.insert(listed_.end(), values.begin(), values.end());
    return error;
  }

  const fs::path& folder_;
  Win32Error before_ = platform::kSuccess;
  std::vector<userdb::Digest> listed_;
};

// The decrypted content must be this format's header and whole items.
Win32Error CheckContent(std::span<const std::uint8_t> plain) {
  if (plain.size() < userdb::kHeaderSize) return platform::kErrorInvalidParameter;
  if (!std::equal(userdb::kHeader.begin(), userdb::kHeader.end(), plain.begin())) return platform::kErrorBadFormat;
  // One record takes every item in turn: each parse overwrites all of it.
  TrvDbRecord record;
  for (std::uint32_t offset = userdb::kHeaderSize; offset < plain.size();) {
    if (const Win32Error error = TrvDbFile::ParseRecord(plain, &offset, &record); error != platform::kSuccess) {
      return error;
    }
  }
  return platform::kSuccess;
}

void ReportBackupUsed(const fs::path& main_file, Win32Error error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error));
  const std::string text = "The user database " + main_file.string() + " failed its check (" + code +
                           "); its backup copy was read in its place.";
  (void)platform::ReportEvent({.source = kEventSource,
                               .type = platform::EventType::kWarning,
                               .category = 0,
                               .event_id = kBackupUsedEventId,
                               .user = {}},
                              std::span(&text, 1));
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

Win32Error TrvDbFile::ReadCopy(const fs::path& folder, bool unlisted_allowed, VerifiedCopy& copy) {
  DigestListing listing(folder);
  Win32Error error = userdb::ReadRegularFile(folder / userdb::kDatabaseFile, userdb::kMaxFileSize, copy.ciphertext);
  if (error == platform::kErrorFileNotFound) return kNoDatabase;
  if (error != platform::kSuccess) return error;
  // No writer leaves an empty file: one is damage, not an empty database.
  if (copy.ciphertext.empty()) return platform::crypto::kNteBadData;
  if ((error = listing.Check(copy.ciphertext, unlisted_allowed)) != platform::kSuccess) return error;
  try {
    copy.plain = copy.ciphertext;
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
  auto length = static_cast<std::uint32_t>(copy.plain.size());
  if ((error = DecryptBuffer(copy.plain.data(), &length, userdb::kIvText)) != platform::kSuccess) return error;
  copy.plain.resize(length);
  return CheckContent(copy.plain);
}

Win32Error TrvDbFile::LoadDatabase(VerifiedCopy& copy) const {
  if (location_error_ != platform::kSuccess) return location_error_;
  // A copy without a digest file is believed only while neither copy has
  // one, as every database written before digests were kept; once a write
  // has added them, removing one does not turn its check off.
  const bool main_listed = userdb::PathExists(folder_ / userdb::kDigestFile);
  const bool backup_listed = userdb::PathExists(backup_folder_ / userdb::kDigestFile);
  const Win32Error error = ReadCopy(folder_, !backup_listed, copy);
  // A file that is not ours to believe is reported, never covered up.
  if (error == platform::kSuccess || error == kNoDatabase || error == platform::kErrorAccessDenied) return error;
  VerifiedCopy backup;
  if (ReadCopy(backup_folder_, !main_listed, backup) != platform::kSuccess) return error;
  ReportBackupUsed(main_file_, error);
  copy = std::move(backup);
  return platform::kSuccess;
}

Win32Error TrvDbFile::ReadDecrypted(std::uint8_t* buffer, std::uint64_t* size) const {
  if (size == nullptr) return platform::kErrorInvalidParameter;
  const std::uint64_t capacity = *size;
  *size = 0;
  VerifiedCopy copy;
  const Win32Error error = LoadDatabase(copy);
  if (error == kNoDatabase) return platform::kErrorFileNotFound;
  if (error != platform::kSuccess) return error;
  if (buffer == nullptr) {
    *size = copy.ciphertext.size();
    return platform::kSuccess;
  }
  // The file read is the one returned, whatever size was asked before.
  if (copy.ciphertext.size() > capacity) return platform::kErrorMoreData;
  std::copy(copy.plain.begin(), copy.plain.end(), buffer);
  *size = copy.plain.size();
  return platform::kSuccess;
}

Win32Error TrvDbFile::ReadImage(std::size_t spare, platform::SecureBytes& image, std::uint32_t* length) const {
  VerifiedCopy copy;
  if (const Win32Error error = LoadDatabase(copy); error != platform::kSuccess) return error;
  try {
    image.assign(copy.plain.begin(), copy.plain.end());
    image.resize(copy.plain.size() + spare);
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
  *length = static_cast<std::uint32_t>(copy.plain.size());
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
  try {
    image.assign(userdb::kHeaderSize + spare, 0);
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
  *length = 0;
  return WriteHeader(image, length);
}

Win32Error TrvDbFile::WriteEncrypted(std::uint8_t* buffer, std::uint32_t* length, std::uint32_t capacity) const {
  if (length == nullptr || *length == 0 || capacity == 0) return platform::kErrorInvalidParameter;
  if (buffer == nullptr) return EncryptBuffer(nullptr, length, capacity, userdb::kIvText);
  if (location_error_ != platform::kSuccess) return location_error_;
  if (const Win32Error error = EncryptBuffer(buffer, length, capacity, userdb::kIvText); error != platform::kSuccess) {
    return error;
  }
  const std::span<const std::uint8_t> ciphertext(buffer, *length);
  const bool backup_listed = userdb::PathExists(backup_folder_ / userdb::kDigestFile);
  if (const Win32Error error = WriteCopy(folder_, ciphertext, !backup_listed); error != platform::kSuccess) {
    return error;
  }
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
  if (const Win32Error error = userdb::MakePrivateFolder(backup_folder_); error != platform::kSuccess) return error;
  return WriteCopy(backup_folder_, ciphertext, !userdb::PathExists(folder_ / userdb::kDigestFile));
}

Win32Error TrvDbFile::WriteCopy(const fs::path& folder, std::span<const std::uint8_t> ciphertext,
                                bool unlisted_allowed) {
  std::vector<userdb::Digest> listed(1);
  Win32Error error = userdb::DigestOf(ciphertext, listed[0]);
  if (error != platform::kSuccess) return error;
  // While the new copy is renamed into place, the digest file vouches for
  // the old one too, if it passes now: a crash between the renames leaves a
  // copy and a digest that agree.
  VerifiedCopy current;
  if (ReadCopy(folder, unlisted_allowed, current) == platform::kSuccess &&
      userdb::DigestOf(current.ciphertext, listed.emplace_back()) != platform::kSuccess) {
    listed.pop_back();
  }
  if ((error = userdb::WriteDigests(folder, listed)) != platform::kSuccess) return error;
  if ((error = userdb::ReplaceFile(folder, userdb::kDatabaseFile, ciphertext)) != platform::kSuccess) return error;
  return userdb::WriteDigests(folder, std::span(listed).first(1));
}

}  // namespace torven
