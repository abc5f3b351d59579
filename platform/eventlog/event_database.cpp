/*
 * Opens the event log's SQLite database under the machine root, giving the shared connection code
 * the tables to create and the Win32 error for each kind of failure.
 */
#include "platform/eventlog/event_database.h"

#include "platform/event_log.h"
#include "platform/machine_root.h"
#include "platform/sqlite/connection_cache.h"

namespace torven::platform::eventlog {
namespace {

constexpr Win32Error kErrorDiskFull = 112;

// AUTOINCREMENT keeps record numbers growing: if event 7 is the newest and is deleted, the next is
// still 8. The strings have no ON DELETE CASCADE, so whoever deletes an event must delete its
// strings too, and first where foreign keys are enforced.
constexpr const char* kSchema = R"sql(
  CREATE TABLE IF NOT EXISTS events(
    record INTEGER PRIMARY KEY AUTOINCREMENT,
    source TEXT NOT NULL,
    type INTEGER NOT NULL,
    category INTEGER NOT NULL,
    event_id INTEGER NOT NULL,
    time INTEGER NOT NULL,
    user TEXT NOT NULL,
    data BLOB);
  CREATE INDEX IF NOT EXISTS events_by_source ON events(source COLLATE NOCASE);
  CREATE TABLE IF NOT EXISTS event_strings(
    record INTEGER NOT NULL REFERENCES events(record),
    position INTEGER NOT NULL,
    text TEXT NOT NULL,
    PRIMARY KEY(record, position)) WITHOUT ROWID;
)sql";

Status CreateSchema(sqlite::Database& db) { return db.Execute(kSchema); }

// I/O failures and oversized values both map to kErrorInternal, so callers can't tell them apart.
const sqlite::Profile kEventProfile{
    .errors = {.damaged = kErrorEventLogFileCorrupt,
               .cannot_open = kErrorPathNotFound,
               .disk_full = kErrorDiskFull,
               .io_failed = kErrorInternal,
               .too_big = kErrorInternal},
    .create_schema = CreateSchema,
};

}  // namespace

Result<std::shared_ptr<sqlite::Database>> ConnectEventDatabase() {
  return sqlite::Connect((MachineFolder("eventlog") / "events.db").string(), kEventProfile);
}

}  // namespace torven::platform::eventlog
