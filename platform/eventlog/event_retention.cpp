#include "platform/eventlog/event_retention.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/event_log.h"
#include "platform/sqlite/statement.h"

namespace torven::platform::eventlog {
namespace {

// Zero: the default maximum.
std::atomic<std::uint64_t> g_max_bytes_for_testing{0};

std::uint64_t EventLogMaxBytes() {
  const std::uint64_t injected = g_max_bytes_for_testing.load();
  return injected != 0 ? injected : kDefaultEventLogMaxBytes;
}

// Each round deletes as many of the oldest as the excess is worth at the
// log's average bytes per event. Deleting a few events may free no whole
// page, so a round that falls short is followed by one of at least twice
// as many as the last floor, up to this.
constexpr std::int64_t kMaxRoundFloor = 1024;

// The record number below which this round deletes: `excess` bytes' worth of
// the events from `oldest` on, at least `floor` of them, never `newest`.
// Record numbers run with hardly a gap, so they count the events closely
// enough; worked out in floating point, as a damaged file may hold any.
std::int64_t RoundEnd(std::int64_t oldest, std::int64_t newest, std::uint64_t excess, std::uint64_t used,
                      std::int64_t floor) {
  const double older = static_cast<double>(newest) - static_cast<double>(oldest);
  const double share = static_cast<double>(excess) / static_cast<double>(used);
  const double count = std::max(static_cast<double>(floor), std::ceil((older + 1) * share));
  return count >= older ? newest : oldest + static_cast<std::int64_t>(count);
}

Result<std::int64_t> EventLogInteger(sqlite::Database& db, std::string_view sql) {
  auto query = sqlite::Statement::Prepare(db, sql);
  if (!query) return Result<std::int64_t>::Error(query.error());
  Result<bool> row = query->Step();
  if (!row) return Result<std::int64_t>::Error(row.error());
  if (!*row || query->Type(0) != sqlite::ColumnType::kInteger) {
    return Result<std::int64_t>::Error(kErrorEventLogFileCorrupt);
  }
  return query->Int(0);
}

Status DeleteEventsOlderThan(sqlite::Database& db, std::int64_t record) {
  // The strings first: they refer to their event.
  for (std::string_view sql : {"DELETE FROM event_strings WHERE record < ?1", "DELETE FROM events WHERE record < ?1"}) {
    auto deletion = sqlite::Statement::Prepare(db, sql);
    if (!deletion) return deletion.error();
    if (Status deleted = deletion->Bind(1, record).Run(); !deleted) return deleted;
  }
  return kSuccess;
}

// Bytes of the database's pages in use: free pages, which later reports
// reuse, do not count.
Result<std::uint64_t> UsedBytes(sqlite::Database& db) {
  auto used = EventLogInteger(db,
                              "SELECT (page_count - freelist_count) * page_size "
                              "FROM pragma_page_count(), pragma_freelist_count(), pragma_page_size()");
  if (!used) return Result<std::uint64_t>::Error(used.error());
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, *used));
}

}  // namespace

Result<bool> KeepWithinMaximum(sqlite::Database& db, std::int64_t newest) {
  using Kept = Result<bool>;
  const std::uint64_t max_bytes = EventLogMaxBytes();
  bool deleted_any = false;
  for (std::int64_t floor = 1;; floor = std::min(floor * 2, kMaxRoundFloor)) {
    Result<std::uint64_t> used = UsedBytes(db);
    if (!used) return Kept::Error(used.error());
    if (*used <= max_bytes) return deleted_any;
    // Never empty here: the newest event is in it.
    Result<std::int64_t> oldest = EventLogInteger(db, "SELECT min(record) FROM events");
    if (!oldest) return Kept::Error(oldest.error());
    if (*oldest >= newest) return deleted_any;
    if (Status deleted = DeleteEventsOlderThan(db, RoundEnd(*oldest, newest, *used - max_bytes, *used, floor));
        !deleted) {
      return Kept::Error(deleted.error());
    }
    deleted_any = true;
  }
}

void ShrinkWhenMostlyFree(sqlite::Database& db) {
  Result<std::int64_t> free_bytes =
      EventLogInteger(db, "SELECT freelist_count * page_size FROM pragma_freelist_count(), pragma_page_size()");
  if (free_bytes && static_cast<std::uint64_t>(*free_bytes) > EventLogMaxBytes()) (void)db.Execute("VACUUM");
}

}  // namespace torven::platform::eventlog

namespace torven::platform {

void SetEventLogMaxSizeForTesting(std::optional<std::uint64_t> bytes) {
  eventlog::g_max_bytes_for_testing = bytes.value_or(0);
}

}  // namespace torven::platform
