// Reading events back: every column is checked for its type and bounds before
// it becomes part of a record, so a damaged row is reported, not passed on.
#include <limits>
#include <new>

#include "platform/event_log.h"
#include "platform/eventlog/event_database.h"
#include "platform/eventlog/event_rules.h"

namespace torven::platform {
namespace {

using eventlog::ErrorFromSqlite;

constexpr std::string_view kAllEvents =
    "SELECT record, source, type, category, event_id, time, user, data FROM events ORDER BY record";
constexpr std::string_view kEventsOfSource =
    "SELECT record, source, type, category, event_id, time, user, data FROM events "
    "WHERE source = ?1 COLLATE NOCASE ORDER BY record";
constexpr std::string_view kStringsOfEvent =
    "SELECT position, text FROM event_strings WHERE record = ?1 ORDER BY position";

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

std::optional<std::int64_t> IntegerColumn(sqlite3_stmt* row, int column, std::int64_t min, std::int64_t max) {
  if (sqlite3_column_type(row, column) != SQLITE_INTEGER) return std::nullopt;
  const std::int64_t value = sqlite3_column_int64(row, column);
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<std::string> TextColumn(sqlite3_stmt* row, int column, std::size_t max_bytes) {
  if (sqlite3_column_type(row, column) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, column));
  const std::string_view value(bytes != nullptr ? bytes : "", bytes != nullptr ? size : 0);
  if (!eventlog::IsBoundedUtf8(value, max_bytes)) return std::nullopt;
  return std::string(value);
}

// Raw data is a blob, or NULL for none.
std::optional<std::vector<std::uint8_t>> DataColumn(sqlite3_stmt* row, int column) {
  const int type = sqlite3_column_type(row, column);
  if (type == SQLITE_NULL) return std::vector<std::uint8_t>{};
  if (type != SQLITE_BLOB) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, column));
  if (size > kMaxEventDataBytes) return std::nullopt;
  return bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>{};
}

// The event row's own columns; nullopt when any is damaged.
std::optional<EventRecord> RecordFromRow(sqlite3_stmt* row) {
  const auto number = IntegerColumn(row, 0, 1, kInt64Max);
  auto source = TextColumn(row, 1, kMaxEventNameBytes);
  const auto type = IntegerColumn(row, 2, 0, kInt64Max);
  const auto category = IntegerColumn(row, 3, 0, std::numeric_limits<std::uint16_t>::max());
  const auto event_id = IntegerColumn(row, 4, 0, std::numeric_limits<std::uint32_t>::max());
  const auto time = IntegerColumn(row, 5, 0, kInt64Max);
  auto user = TextColumn(row, 6, kMaxEventNameBytes);
  auto data = DataColumn(row, 7);
  if (!number || !source || source->empty() || !type || !eventlog::IsKnownEventType(*type) || !category ||
      !event_id || !time || !user || !data) {
    return std::nullopt;
  }
  EventRecord record;
  record.record_number = static_cast<std::uint64_t>(*number);
  record.source = std::move(*source);
  record.type = static_cast<EventType>(*type);
  record.category = static_cast<std::uint16_t>(*category);
  record.event_id = static_cast<std::uint32_t>(*event_id);
  record.time = static_cast<std::uint64_t>(*time);
  record.user = std::move(*user);
  record.data = std::move(*data);
  return record;
}

// Appends the event's inserted strings, which must sit at positions 0, 1, ...
Status ReadStrings(sqlite3_stmt* query, EventRecord& record) {
  sqlite3_reset(query);
  if (Status bound = eventlog::Binder(query).Integer(static_cast<std::int64_t>(record.record_number)).status();
      !bound) {
    return bound;
  }
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(query)) == SQLITE_ROW) {
    const auto expected = static_cast<std::int64_t>(record.strings.size());
    const auto position = IntegerColumn(query, 0, expected, expected);
    auto inserted = TextColumn(query, 1, kMaxEventStringBytes);
    if (!position || !inserted || record.strings.size() == kMaxEventStrings) return kErrorEventLogFileCorrupt;
    record.strings.push_back(std::move(*inserted));
  }
  return ErrorFromSqlite(stepped);
}

Result<std::vector<EventRecord>> LoadEvents(std::optional<std::string_view> source) {
  using Records = Result<std::vector<EventRecord>>;
  auto db = eventlog::OpenEventDatabase();
  if (!db) return Records::Error(db.error());
  eventlog::Transaction snapshot(db->get());
  if (Status begun = snapshot.Begin(eventlog::Transaction::Kind::kRead); !begun) return Records::Error(begun.error());
  auto events = eventlog::Prepare(db->get(), source ? kEventsOfSource : kAllEvents);
  if (!events) return Records::Error(events.error());
  if (source) {
    if (Status bound = eventlog::Binder(events->get()).Text(*source).status(); !bound) {
      return Records::Error(bound.error());
    }
  }
  auto strings = eventlog::Prepare(db->get(), kStringsOfEvent);
  if (!strings) return Records::Error(strings.error());

  std::vector<EventRecord> records;
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(events->get())) == SQLITE_ROW) {
    auto record = RecordFromRow(events->get());
    if (!record) return Records::Error(kErrorEventLogFileCorrupt);
    if (Status read = ReadStrings(strings->get(), *record); !read) return Records::Error(read.error());
    records.push_back(std::move(*record));
  }
  if (stepped != SQLITE_DONE) return Records::Error(ErrorFromSqlite(stepped));
  return records;
}

}  // namespace

Result<std::vector<EventRecord>> ReadEvents(std::optional<std::string_view> source) {
  try {
    return LoadEvents(source);
  } catch (const std::bad_alloc&) {
    return Result<std::vector<EventRecord>>::Error(kErrorNotEnoughMemory);
  }
}

}  // namespace torven::platform
