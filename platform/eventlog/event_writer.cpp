// Writing events: checks a report against the bounds, then stores the event
// row and its inserted strings in one write transaction.
#include <new>

#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/eventlog/event_database.h"
#include "platform/eventlog/event_rules.h"
#include "platform/text.h"

namespace torven::platform {
namespace {

using eventlog::Binder;
using eventlog::ErrorFromSqlite;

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

Status Step(sqlite3_stmt* statement) {
  const int stepped = sqlite3_step(statement);
  return stepped == SQLITE_DONE ? kSuccess : ErrorFromSqlite(stepped);
}

Result<std::int64_t> InsertHeader(sqlite3* db, const EventHeader& header, std::span<const std::uint8_t> data) {
  auto insert = eventlog::Prepare(db,
                                  "INSERT INTO events(source, type, category, event_id, time, user, data) "
                                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!insert) return Result<std::int64_t>::Error(insert.error());
  Status bound = Binder(insert->get())
                     .Text(header.source)
                     .Integer(static_cast<std::int64_t>(header.type))
                     .Integer(header.category)
                     .Integer(header.event_id)
                     .Integer(static_cast<std::int64_t>(clock::FileTimeNow()))
                     .Text(header.user)
                     .Blob(data)
                     .status();
  if (!bound) return Result<std::int64_t>::Error(bound.error());
  if (Status stepped = Step(insert->get()); !stepped) return Result<std::int64_t>::Error(stepped.error());
  return sqlite3_last_insert_rowid(db);
}

Status InsertStrings(sqlite3* db, std::int64_t record, std::span<const std::string> strings) {
  auto insert = eventlog::Prepare(db, "INSERT INTO event_strings(record, position, text) VALUES(?1, ?2, ?3)");
  if (!insert) return insert.error();
  for (std::size_t position = 0; position < strings.size(); ++position) {
    sqlite3_reset(insert->get());
    Status bound =
        Binder(insert->get()).Integer(record).Integer(static_cast<std::int64_t>(position)).Text(strings[position]).status();
    if (!bound) return bound;
    if (Status stepped = Step(insert->get()); !stepped) return stepped;
  }
  return kSuccess;
}

Status StoreEvent(const EventHeader& header, std::span<const std::string> strings,
                  std::span<const std::uint8_t> data) {
  auto db = eventlog::OpenEventDatabase();
  if (!db) return db.error();
  eventlog::Transaction transaction(db->get());
  if (Status begun = transaction.Begin(eventlog::Transaction::Kind::kWrite); !begun) return begun;
  auto record = InsertHeader(db->get(), header, data);
  if (!record) return record.error();
  if (Status stored = InsertStrings(db->get(), *record, strings); !stored) return stored;
  return transaction.Commit();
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
  if (strings.size() > kMaxEventStrings) return kErrorInvalidParameter;
  try {
    std::vector<std::string> utf8;
    utf8.reserve(strings.size());
    for (const std::u16string& inserted : strings) {
      // Every UTF-16 unit takes at least one UTF-8 byte: no need to convert an oversized string.
      if (inserted.size() > kMaxEventStringBytes) return kErrorInvalidParameter;
      auto converted = text::Utf16ToUtf8(inserted);
      if (!converted) return kErrorInvalidParameter;
      utf8.push_back(std::move(*converted));
    }
    return ReportEvent(header, std::span<const std::string>(utf8), data);
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
}

}  // namespace torven::platform
