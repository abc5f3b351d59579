// Reading events back: every column is checked for its type and bounds before
// it becomes part of a record, so a damaged row is reported, not passed on.
#include <limits>
#include <new>

#include "platform/event_log.h"
#include "platform/eventlog/event_database.h"
#include "platform/eventlog/event_rules.h"
#include "platform/sqlite/statement.h"
#include "platform/sqlite/transaction.h"

namespace torven::platform {
namespace {

// ReadEvents calls LoadEvents, which walks the event rows in record order. RecordFromRow turns
// each row into a record, then ReadStrings adds its strings through a second statement that is
// reused for every event. Both statements run inside one read transaction, so an event and its
// strings come from the same state of the log even while another process writes or deletes. The
// result is all or nothing: the first failed step or damaged row ends the read with an error, and
// the records gathered so far are dropped.
constexpr std::string_view kAllEvents =
    "SELECT record, source, type, category, event_id, time, user, data FROM events ORDER BY record";
// NOCASE folds only the ASCII letters: "Backup" finds "BACKUP", but accented letters must match
// exactly.
constexpr std::string_view kEventsOfSource =
    "SELECT record, source, type, category, event_id, time, user, data FROM events "
    "WHERE source = ?1 COLLATE NOCASE ORDER BY record";
constexpr std::string_view kStringsOfEvent =
    "SELECT position, text FROM event_strings WHERE record = ?1 ORDER BY position";

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

using sqlite::ColumnType;
using sqlite::Statement;

// SQLite does not by default hold a column to its declared type, so the stored type is tested
// before the value is read. Both bounds are inclusive.
std::optional<std::int64_t> IntegerColumn(const Statement& row, int column, std::int64_t min, std::int64_t max) {
  if (row.Type(column) != ColumnType::kInteger) return std::nullopt;
  const std::int64_t value = row.Int(column);
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<std::string> TextColumn(const Statement& row, int column, std::size_t max_bytes) {
  if (row.Type(column) != ColumnType::kText) return std::nullopt;
  const std::string_view value = row.Text(column);
  if (!eventlog::IsBoundedUtf8(value, max_bytes)) return std::nullopt;
  // Copied, because SQLite's column text lasts only until the statement steps or is reset.
  return std::string(value);
}

// Raw data is a blob, or NULL for none.
std::optional<std::vector<std::uint8_t>> DataColumn(const Statement& row, int column) {
  const ColumnType type = row.Type(column);
  // An empty vector means an event without data; nullopt is kept for a damaged column.
  if (type == ColumnType::kNull) return std::vector<std::uint8_t>{};
  if (type != ColumnType::kBlob) return std::nullopt;
  const std::span<const std::uint8_t> bytes = row.Blob(column);
  if (bytes.size() > kMaxEventDataBytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The event row's own columns; nullopt when any is damaged.
std::optional<EventRecord> RecordFromRow(const Statement& row) {
  const auto number = IntegerColumn(row, 0, 1, kInt64Max);
  auto source = TextColumn(row, 1, kMaxEventNameBytes);
  const auto type = IntegerColumn(row, 2, 0, kInt64Max);
  const auto category = IntegerColumn(row, 3, 0, std::numeric_limits<std::uint16_t>::max());
  const auto event_id = IntegerColumn(row, 4, 0, std::numeric_limits<std::uint32_t>::max());
  const auto time = IntegerColumn(row, 5, 0, kInt64Max);
  auto user = TextColumn(row, 6, kMaxEventNameBytes);
  auto data = DataColumn(row, 7);
  // An empty user is accepted, as an event may have none, but an empty source is not. The type was
  // only bounded below when read, so the list of known types decides here.
  if (!number || !source || source->empty() || !type || !eventlog::IsKnownEventType(*type) || !category ||
      !event_id || !time || !user || !data) {
    return std::nullopt;
  }
  EventRecord record;
  record.record_number = static_cast<std::uint64_t>(*number);
  record.source = std::move(*source);
  record.type = static_cast<EventType>(*type);
  // The ranges checked above make these casts lossless: a stored category of 65536 has already
  // been refused and cannot turn into 0.
  record.category = static_cast<std::uint16_t>(*category);
  record.event_id = static_cast<std::uint32_t>(*event_id);
  record.time = static_cast<std::uint64_t>(*time);
  record.user = std::move(*user);
  record.data = std::move(*data);
  return record;
}

// Appends the event's inserted strings, which must sit at positions 0, 1, ...
Status ReadStrings(Statement& query, EventRecord& record) {
  // The reset lets one prepared statement serve every event. The record number was read from a
  // signed column, so casting it back changes nothing.
  query.Reset().Bind(1, static_cast<std::int64_t>(record.record_number));
  for (;;) {
    Result<bool> row = query.Step();
    if (!row) return row.error();
    if (!*row) return kSuccess;
    const auto expected = static_cast<std::int64_t>(record.strings.size());
    // The strings gathered so far give the only position allowed next. With rows at 0 and 2, the
    // second is checked against the range 1 to 1 and fails, so a gap is reported as corruption.
    const auto position = IntegerColumn(query, 0, expected, expected);
    auto inserted = TextColumn(query, 1, kMaxEventStringBytes);
    // A full list is fine by itself; only a further row beyond the limit counts as damage.
    if (!position || !inserted || record.strings.size() == kMaxEventStrings) return kErrorEventLogFileCorrupt;
    record.strings.push_back(std::move(*inserted));
  }
}

Result<std::vector<EventRecord>> LoadEvents(std::optional<std::string_view> source) {
  using Records = Result<std::vector<EventRecord>>;
  auto db = eventlog::ConnectEventDatabase();
  if (!db) return Records::Error(db.error());
  auto snapshot = sqlite::Transaction::Begin(**db, sqlite::Transaction::Kind::kRead);
  if (!snapshot) return Records::Error(snapshot.error());
  auto events = Statement::Prepare(**db, source ? kEventsOfSource : kAllEvents);
  if (!events) return Records::Error(events.error());
  if (source) events->Bind(1, *source);
  auto strings = Statement::Prepare(**db, kStringsOfEvent);
  if (!strings) return Records::Error(strings.error());

  std::vector<EventRecord> records;
  for (;;) {
    Result<bool> row = events->Step();
    if (!row) return Records::Error(row.error());
    // An empty log, or a source without events, gives an empty list and no error.
    if (!*row) return records;
    auto record = RecordFromRow(*events);
    if (!record) return Records::Error(kErrorEventLogFileCorrupt);
    if (Status read = ReadStrings(*strings, *record); !read) return Records::Error(read.error());
    records.push_back(std::move(*record));
  }
}

}  // namespace

Result<std::vector<EventRecord>> ReadEvents(std::optional<std::string_view> source) {
  // The whole selection is held in memory, so a large log can exhaust it; callers then get an
  // error code instead of an exception.
  try {
    return LoadEvents(source);
  } catch (const std::bad_alloc&) {
    return Result<std::vector<EventRecord>>::Error(kErrorNotEnoughMemory);
  }
}

}  // namespace torven::platform
