// Writing events: checks a report against the bounds, then stores the event
// row and its inserted strings, and makes room for them within the log's
// maximum, in one write transaction.
#include <new>

#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/eventlog/event_database.h"
#include "platform/eventlog/event_retention.h"
#include "platform/eventlog/event_rules.h"
#include "platform/sqlite/statement.h"
#include "platform/sqlite/transaction.h"
#include "platform/text.h"

namespace torven::platform {
namespace {

// Both ReportEvent overloads end in the same path: the UTF-16 one converts its strings and calls
// the UTF-8 one, which checks the report here before StoreEvent opens the database, so a refused
// report touches no file. StoreEvent inserts the header row first, because its new record number
// ties the strings to it, then the strings, then trims the oldest events and commits. A failure
// before the commit returns with nothing committed.
bool IsValidReport(const EventHeader& header, std::span<const std::string> strings,
                   std::span<const std::uint8_t> data) {
  if (!eventlog::IsKnownEventType(static_cast<std::int64_t>(header.type)) || header.source.empty() ||
      !eventlog::IsBoundedUtf8(header.source, kMaxEventNameBytes) ||
      !eventlog::IsBoundedUtf8(header.user, kMaxEventNameBytes) || strings.size() > kMaxEventStrings ||
      data.size() > kMaxEventDataBytes) {
    return false;
  }
  for (const std::string& inserted : strings) {
    if (!eventlog::IsBoundedUtf8(inserted, kMaxEventStringBytes)) return false;
  }
  return true;
}

Result<std::int64_t> InsertHeader(sqlite::Database& db, const EventHeader& header,
                                  std::span<const std::uint8_t> data) {
  // The record number is left out, so SQLite assigns it.
  auto insert = sqlite::Statement::Prepare(db,
                                           "INSERT INTO events(source, type, category, event_id, time, user, data) "
                                           "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!insert) return Result<std::int64_t>::Error(insert.error());
  insert->Bind(1, header.source)
      .Bind(2, static_cast<std::int64_t>(header.type))
      .Bind(3, header.category)
      .Bind(4, header.event_id)
      .Bind(5, static_cast<std::int64_t>(clock::FileTimeNow()))
      .Bind(6, header.user);
  // No data is stored as NULL.
  if (data.empty()) {
    insert->BindNull(7);
  } else {
    insert->BindBlob(7, data);
  }
  if (Status stored = insert->Run(); !stored) return Result<std::int64_t>::Error(stored.error());
  // Read before any string is stored, since further inserts on this connection can change the last
  // row id.
  return db.LastInsertId();
}

Status InsertStrings(sqlite::Database& db, std::int64_t record, std::span<const std::string> strings) {
  auto insert = sqlite::Statement::Prepare(db, "INSERT INTO event_strings(record, position, text) VALUES(?1, ?2, ?3)");
  if (!insert) return insert.error();
  // Positions run from 0 without a gap; ReadStrings treats any other numbering as corruption.
  for (std::size_t position = 0; position < strings.size(); ++position) {
    insert->Reset().Bind(1, record).Bind(2, static_cast<std::int64_t>(position)).Bind(3, strings[position]);
    if (Status stored = insert->Run(); !stored) return stored;
  }
  return kSuccess;
}

Status StoreEvent(const EventHeader& header, std::span<const std::string> strings,
                  std::span<const std::uint8_t> data) {
  auto db = eventlog::ConnectEventDatabase();
  if (!db) return db.error();
  auto transaction = sqlite::Transaction::Begin(**db, sqlite::Transaction::Kind::kWrite);
  if (!transaction) return transaction.error();
  auto record = InsertHeader(**db, header, data);
  if (!record) return record.error();
  if (Status stored = InsertStrings(**db, *record, strings); !stored) return stored;
  // Runs after the strings are stored, so that their pages count towards the size. Passing the new
  // record number keeps this event from being deleted to make room for itself.
  Result<bool> made_room = eventlog::KeepWithinMaximum(**db, *record);
  if (!made_room) return made_room.error();
  if (Status committed = transaction->Commit(); !committed) return committed;
  // SQLite refuses VACUUM inside a transaction, so this waits for the commit. The event is already
  // stored by then, and the outcome of shrinking does not change the result.
  if (*made_room) eventlog::ShrinkWhenMostlyFree(**db);
  return kSuccess;
}

}  // namespace

Status ReportEvent(const EventHeader& header, std::span<const std::string> strings,
                   std::span<const std::uint8_t> data) {
  try {
    if (!IsValidReport(header, strings, data)) return kErrorInvalidParameter;
    return StoreEvent(header, strings, data);
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
}

Status ReportEvent(const EventHeader& header, std::span<const std::u16string> strings,
                   std::span<const std::uint8_t> data) {
  // Checked before the reserve, so an overlong list costs no memory or conversion.
  if (strings.size() > kMaxEventStrings) return kErrorInvalidParameter;
  try {
    std::vector<std::string> utf8;
    utf8.reserve(strings.size());
    for (const std::u16string& inserted : strings) {
      // Every UTF-16 unit takes at least one UTF-8 byte: no need to convert an oversized string.
      if (inserted.size() > kMaxEventStringBytes) return kErrorInvalidParameter;
      auto converted = text::Utf16ToUtf8(inserted);
      // Text that cannot be converted is refused, not stored in altered form.
      if (!converted) return kErrorInvalidParameter;
      utf8.push_back(std::move(*converted));
    }
    // The explicit span type selects the UTF-8 overload. Its byte check is still needed: one
    // UTF-16 unit can take three UTF-8 bytes, so a string that passed the length test above may be
    // too long once converted.
    return ReportEvent(header, std::span<const std::string>(utf8), data);
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
}

}  // namespace torven::platform
