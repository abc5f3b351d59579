// TrvDbFile: reads and writes the user database (db_layout.h). Every
// operation reads the whole file afresh from one open, decrypts it, and
// works on the plain content in a wiping buffer; writers replace the file
// whole, through a synced temporary renamed over it, and then keep a
// backup copy in "backup/" the same way. Nothing is cached between calls.
//
// The folder is the `path` value of the suite's settings key. It must be an
// absolute path: when it is missing, unreadable, relative or too long,
// every operation gives 3, and the database is never looked for anywhere
// else. The database is believed only when it is a regular file of root or
// of this process's user that nobody else may read or write (else 5; a
// FIFO or device is never opened). Files are written 0600 and the backup
// folder 0700, each through a temporary created afresh.
//
// Each copy (the database and its backup) has a digest file beside it
// (db_digest.h). A copy is read only when its digest lists it, it decrypts,
// its header is this format's and its items parse; an empty file fails
// too. When the database fails (0x80090005 for a digest that does not list
// it or an empty file, 11 for another header, else the error of its
// decryption or items) and the backup passes, the backup is read in its
// place and the event log says so; when both fail, the database's error is
// returned. A write is based on what was read, so a damaged database never
// reaches the backup.
//
// Writers take the machine-wide WriteLock across read, change and write, so
// two writers never lose each other's change; callers that find and then
// update, or pick a number and then add, hold it across both. Readers need
// none: a reader sees the old or the new file, whole.
//
// Results are Win32 numbers, or the HRESULT of a failed decryption or
// encryption (a wrong installation GUID, a damaged file), passed on. Bad
// content gives 87 (an item or field outside the content), 11 (a length
// above its bound, a length that does not add up, an empty template, a
// text without its terminator) or 8 (a file above the size cap).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/userdb/trv_db_record.h"
#include "platform/mutex.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven {

class TrvDbFile {
 public:
  // A scoped hold of the named mutex "TorvenUserDatabase", shared by every
  // process of the machine and recursive for its thread. A holder that dies
  // leaves it to the next waiter, whose files are whole (see above).
  class WriteLock {
   public:
    static platform::Result<WriteLock> Acquire();
    WriteLock(WriteLock&&) noexcept = default;
    WriteLock& operator=(WriteLock&&) noexcept = default;
    ~WriteLock();

   private:
    explicit WriteLock(std::unique_ptr<platform::Mutex> mutex) : mutex_(std::move(mutex)) {}
    std::unique_ptr<platform::Mutex> mutex_;
  };

  // Reads the folder from the settings; a bad one fails every operation.
  TrvDbFile();

  const std::filesystem::path& MainFile() const { return main_file_; }
  const std::filesystem::path& BackupFile() const { return backup_file_; }

  // With no buffer: *size = the length of the file read (the backup's when
  // the database fails its check). With one: *size in is the buffer's
  // capacity (234 when that file is larger), out the plain length of the
  // decrypted content now in the buffer. 2 when there is no file; 24 when
  // fewer bytes were read than the file had.
  platform::Win32Error ReadDecrypted(std::uint8_t* buffer, std::uint64_t* size) const;
  // With no buffer: *length becomes the ciphertext length of *length plain
  // bytes. With one: encrypts its *length bytes in place (234 when the
  // ciphertext exceeds `capacity`) and replaces the database with them,
  // then the backup; a failed backup is reported, the database stays new.
  platform::Win32Error WriteEncrypted(std::uint8_t* buffer, std::uint32_t* length, std::uint32_t capacity) const;
  // Encrypts a copy of `content` and writes it as WriteEncrypted does.
  platform::Win32Error WriteBuffer(std::span<const std::uint8_t> content) const;
  // Decrypts *length bytes of `buffer` in place with the data key and
  // `iv_text`; *length becomes the plain length.
  static platform::Win32Error DecryptBuffer(std::uint8_t* buffer, std::uint32_t* length, std::u16string_view iv_text);
  // Encrypts *length bytes of `buffer` in place (234 beyond `capacity`),
  // or with no buffer only reports the ciphertext length.
  static platform::Win32Error EncryptBuffer(std::uint8_t* buffer, std::uint32_t* length, std::uint32_t capacity,
                                            std::u16string_view iv_text);
  // Writes `ciphertext` and its digest as the backup copy, through a
  // temporary beside it, so a failed copy keeps the previous backup.
  platform::Win32Error CopyToBackup(std::span<const std::uint8_t> ciphertext) const;

  // The number of items; no database file holds none.
  platform::Win32Error CountRecords(std::uint16_t* count) const;
  // Parses every item into records[0], [1], ...; 87 when there are more
  // items than records; 24 when there is no database.
  platform::Win32Error ReadAllRecords(std::span<TrvDbRecord> records) const;
  // CountRecords and ReadAllRecords from one read: `records` becomes one
  // record per item, in file order; no database file holds none.
  platform::Win32Error ReadRecords(std::vector<TrvDbRecord>& records) const;
  // The records whose account and domain equal the given ones (ignoring
  // the case of ASCII letters; a null one matches all) into records[0..];
  // 1317 when none does, 87 when more do than `records` holds.
  platform::Win32Error FindRecords(const char16_t* account, const char16_t* domain, std::span<TrvDbRecord> records,
                                   std::uint16_t* count) const;
  // Replaces the stored items of the records' numbers (the first item of
  // each number; a number not stored is only appended) by the records,
  // appended in the order given. 24 when there is no database.
  platform::Win32Error UpdateRecords(std::span<const TrvDbRecord> records) const;
  // The records of `person` (ignoring the case of ASCII letters) into
  // records[0..]; 1317 when none has it, 87 when more do than `records`
  // holds (or no name is given), 24 when there is no database.
  platform::Win32Error FindRecordsByPersonName(std::span<TrvDbRecord> records, std::uint16_t* count,
                                               const char16_t* person) const;
  // The first record numbered `id`; 1317 when none is, 24 when there is no
  // database.
  platform::Win32Error ReadRecordById(std::uint16_t id, TrvDbRecord* record) const;
  // The smallest record number not in use (0 for no database).
  platform::Win32Error NextRecordId(std::uint16_t* id) const;
  // Appends `record` under the next record number, creating the database
  // when there is none; sets its recordId and itemLength. The template's
  // credential ID is the caller's: it holds the WriteLock across
  // NextRecordId, setting that ID, and this call.
  platform::Win32Error AddRecord(TrvDbRecord* record) const;

  // Removes the first item of each number given (the low 16 bits of each
  // entry) under the WriteLock, across read, change and write, so an add
  // in between is never lost. 87 for no numbers, 24 when there is no
  // database; numbers not stored are passed over.
  platform::Win32Error DeleteRecordsById(std::span<const std::uint32_t> ids) const;

  // Writes the 14 header bytes at the start of `buffer` and adds 14 to
  // *offset; 87 when the buffer cannot hold them.
  static platform::Win32Error WriteHeader(std::span<std::uint8_t> buffer, std::uint32_t* offset);
  // *offset becomes the first item's offset (14); 87 when `image` is
  // shorter than the header. The header's text is not looked at here.
  static platform::Win32Error SkipHeader(std::span<const std::uint8_t> image, std::uint32_t* offset);
  // The records of the plain `image` that every given filter matches, into
  // records[0..] in file order: account, domain and person name ignoring
  // the case of ASCII letters (a null one matches all); with `id`, only the
  // first record of that number. The caller says how many fit: 87 when
  // more match than `records` holds or the image is shorter than the
  // header; a parse error is returned at once. *count is set only on
  // success.
  static platform::Win32Error SelectRecords(std::span<const std::uint8_t> image, const char16_t* account,
                                            const char16_t* domain, const char16_t* person,
                                            std::optional<std::uint16_t> id, std::span<TrvDbRecord> records,
                                            std::uint16_t* count);

  // Removes the first item of each number in `ids` from `plain`'s first
  // `plain_length` bytes, moving the rest down; *new_length is what is left.
  static platform::Win32Error RemoveRecordsById(std::span<const std::uint16_t> ids, std::span<std::uint8_t> plain,
                                                std::uint32_t plain_length, std::uint32_t* new_length);
  // The record numbers of `plain`'s items, in order; 87 when more than
  // `ids` holds or the content is malformed.
  static platform::Win32Error CollectRecordIds(std::span<const std::uint8_t> plain, std::span<std::uint16_t> ids,
                                               std::uint16_t* count);
  static void SortRecordIds(std::span<std::uint16_t> ids);
  // Parses the item at *offset into `record`; *offset moves past it.
  static platform::Win32Error ParseRecord(std::span<const std::uint8_t> plain, std::uint32_t* offset,
                                          TrvDbRecord* record);
  // Writes `record` as an item at *offset (itemLength from its fields);
  // *offset moves past it. 87 when it does not fit, 11 for a field above
  // its bound or an empty template.
  static platform::Win32Error StoreRecord(std::span<std::uint8_t> buffer, std::uint32_t* offset,
                                          const TrvDbRecord& record);

 private:
  // What ReadImage reports when there is no database file; never returned
  // to callers, who each say what that means for them.
  static constexpr platform::Win32Error kNoDatabase = 0xFFFFFFFF;

  // A copy of the database that passed every check.
  struct VerifiedCopy {
    platform::SecureBytes ciphertext;
    platform::SecureBytes plain;
  };
  // Reads and checks the copy in `folder`; kNoDatabase when it has no file.
  // With no digest file beside it, the copy passes only when
  // `unlisted_allowed`.
  static platform::Win32Error ReadCopy(const std::filesystem::path& folder, bool unlisted_allowed,
                                       VerifiedCopy& copy);
  // The database, or its backup when only that passes.
  platform::Win32Error LoadDatabase(VerifiedCopy& copy) const;
  // Replaces the copy in `folder` and its digest (see db_digest.h).
  static platform::Win32Error WriteCopy(const std::filesystem::path& folder, std::span<const std::uint8_t> ciphertext,
                                        bool unlisted_allowed);

  // The plain content with `spare` bytes of room after it, or kNoDatabase.
  platform::Win32Error ReadImage(std::size_t spare, platform::SecureBytes& image, std::uint32_t* length) const;
  // SelectRecords over the database (24 when there is none); 1317 when
  // nothing matches.
  platform::Win32Error SelectStored(const char16_t* account, const char16_t* domain, const char16_t* person,
                                    std::optional<std::uint16_t> id, std::span<TrvDbRecord> records,
                                    std::uint16_t* count) const;
  // ReadImage that gives 24 when there is no database.
  platform::Win32Error ReadExistingImage(std::size_t spare, platform::SecureBytes& image,
                                         std::uint32_t* length) const;
  // ReadImage that starts an empty content when there is no database.
  platform::Win32Error ReadOrStartImage(std::size_t spare, platform::SecureBytes& image,
                                        std::uint32_t* length) const;

  platform::Win32Error location_error_ = platform::kSuccess;
  std::filesystem::path folder_;
  std::filesystem::path backup_folder_;
  std::filesystem::path main_file_;
  std::filesystem::path backup_file_;
};

}  // namespace torven
