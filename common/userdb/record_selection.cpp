// Selecting records: the header step, the filters over a plain image, and
// the readers that select from the database as read afresh.
#include <algorithm>

#include "common/userdb/db_layout.h"
#include "common/userdb/trv_db_file.h"
#include "platform/text.h"

namespace torven {
namespace {

using platform::Win32Error;

// A null filter accepts any text, and an empty one is still compared.
bool Matches(const char16_t* wanted, const std::u16string& stored) {
  return wanted == nullptr || platform::text::EqualsIgnoringAsciiCase(std::u16string_view(wanted), stored);
}

}  // namespace

// The bytes go to the front of the buffer whatever *offset holds, while *offset is added to: it
// must come in as 0 to leave as 14, the place of the first item.
Win32Error TrvDbFile::WriteHeader(std::span<std::uint8_t> buffer, std::uint32_t* offset) {
  if (offset == nullptr || buffer.size() < userdb::kHeaderSize) return platform::kErrorInvalidParameter;
  std::copy(userdb::kHeader.begin(), userdb::kHeader.end(), buffer.begin());
  *offset += static_cast<std::uint32_t>(userdb::kHeaderSize);
  return platform::kSuccess;
}

// Unlike WriteHeader this sets *offset outright, so its earlier value does not matter.
Win32Error TrvDbFile::SkipHeader(std::span<const std::uint8_t> image, std::uint32_t* offset) {
  if (offset == nullptr || image.size() < userdb::kHeaderSize) return platform::kErrorInvalidParameter;
  *offset = static_cast<std::uint32_t>(userdb::kHeaderSize);
  return platform::kSuccess;
}

// Walks the image with ParseRecord, which moves the offset, and keeps the records that pass all
// the filters. On an error *count stays 0, though slots filled before it keep their records.
Win32Error TrvDbFile::SelectRecords(std::span<const std::uint8_t> image, const char16_t* account,
                                    const char16_t* domain, const char16_t* person, std::optional<std::uint16_t> id,
                                    std::span<TrvDbRecord> records, std::uint16_t* count) {
  if (count == nullptr) return platform::kErrorInvalidParameter;
  *count = 0;
  std::uint32_t offset = 0;
  Win32Error error = SkipHeader(image, &offset);
  if (error != platform::kSuccess) return error;
  std::size_t found = 0;
  // ParseRecord moves at least past the item length and never beyond the image, so the loop ends
  // exactly at the image's end.
  while (offset < image.size()) {
    // Parsed aside, so the caller's slots hold only what was selected.
    TrvDbRecord record;
    // Items that the filters would pass over are parsed too, so a damaged one ends the search
    // unless the wanted number was found before it.
    if ((error = ParseRecord(image, &offset, &record)) != platform::kSuccess) return error;
    if ((id && record.recordId != *id) || !Matches(account, record.accountName.Text()) ||
        !Matches(domain, record.domainName.Text()) || !Matches(person, record.personName.Text())) {
      continue;
    }
    // Room the caller never gave is never written: more matches are 87.
    if (found == records.size()) return platform::kErrorInvalidParameter;
    records[found++] = std::move(record);
    // Later items with the same number are not looked at, nor is their content checked.
    if (id) break;
  }
  *count = static_cast<std::uint16_t>(found);
  return platform::kSuccess;
}

// Takes no lock and selects from one read of the database, so the results all belong to the same
// state of the file. The plain copy lasts until the return; it is the records that carry the texts
// and templates out.
Win32Error TrvDbFile::SelectStored(const char16_t* account, const char16_t* domain, const char16_t* person,
                                   std::optional<std::uint16_t> id, std::span<TrvDbRecord> records,
                                   std::uint16_t* count) const {
  if (count == nullptr) return platform::kErrorInvalidParameter;
  *count = 0;
  VerifiedCopy copy;
  Win32Error error = LoadDatabase(copy);
  // kNoDatabase is internal and must be turned into a number callers know before it leaves the
  // class.
  if (error == kNoDatabase) return userdb::kErrorBadLength;
  if (error != platform::kSuccess) return error;
  error = SelectRecords(copy.plain, account, domain, person, id, records, count);
  if (error != platform::kSuccess) return error;
  // SelectRecords treats no match as success with a count of 0; here it becomes an error, so
  // success means at least one record.
  return *count == 0 ? userdb::kErrorNoSuchUser : platform::kSuccess;
}

Win32Error TrvDbFile::FindRecords(const char16_t* account, const char16_t* domain, std::span<TrvDbRecord> records,
                                  std::uint16_t* count) const {
  // With both names null this selects all records, and gives 87 when they outnumber the slots.
  return SelectStored(account, domain, nullptr, std::nullopt, records, count);
}

Win32Error TrvDbFile::FindRecordsByPersonName(std::span<TrvDbRecord> records, std::uint16_t* count,
                                              const char16_t* person) const {
  // Without a name this would select every record.
  if (person == nullptr) return platform::kErrorInvalidParameter;
  return SelectStored(nullptr, nullptr, person, std::nullopt, records, count);
}

Win32Error TrvDbFile::ReadRecordById(std::uint16_t id, TrvDbRecord* record) const {
  if (record == nullptr) return platform::kErrorInvalidParameter;
  std::uint16_t count = 0;
  // One slot is enough: a selection by number stops at its first match, so it cannot fail for lack
  // of room.
  return SelectStored(nullptr, nullptr, nullptr, id, std::span(record, 1), &count);
}

}  // namespace torven
