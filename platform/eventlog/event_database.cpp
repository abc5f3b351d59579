#include "platform/eventlog/event_database.h"

#include "platform/event_log.h"
#include "platform/machine_root.h"

namespace torven::platform::eventlog {
namespace {

constexpr Win32Error kErrorDiskFull = 112;
// Real time, not the injectable clock: this is how long SQLite waits for
// another process's transaction to end.
constexpr int kBusyTimeoutMs = 5000;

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

}  // namespace

Win32Error ErrorFromSqlite(int code) {
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kSuccess;
    case SQLITE_NOMEM:
      return kErrorNotEnoughMemory;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kErrorTimeout;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return kErrorAccessDenied;
    case SQLITE_CANTOPEN:
      return kErrorPathNotFound;
    case SQLITE_FULL:
      return kErrorDiskFull;
    case SQLITE_ERROR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
    case SQLITE_FORMAT:
      return kErrorEventLogFileCorrupt;
    default:
      return kErrorInternal;
  }
}

Result<Database> OpenEventDatabase() {
  const auto path = MachineFolder("eventlog") / "events.db";
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Database db(raw);  // SQLite hands out a handle even when the open fails
  if (opened != SQLITE_OK) return Result<Database>::Error(ErrorFromSqlite(opened));
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if (Status wal = Execute(db.get(), "PRAGMA journal_mode=WAL"); !wal) return Result<Database>::Error(wal.error());
  if (Status schema = Execute(db.get(), kSchema); !schema) return Result<Database>::Error(schema.error());
  return db;
}

Result<Statement> Prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement statement(raw);
  if (prepared != SQLITE_OK) return Result<Statement>::Error(ErrorFromSqlite(prepared));
  return statement;
}

Status Execute(sqlite3* db, const char* sql) { return ErrorFromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

Binder& Binder::Integer(std::int64_t value) {
  ++index_;
  if (code_ == SQLITE_OK) code_ = sqlite3_bind_int64(statement_, index_, value);
  return *this;
}

Binder& Binder::Text(std::string_view value) {
  ++index_;
  if (code_ == SQLITE_OK) {
    code_ = sqlite3_bind_text(statement_, index_, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  }
  return *this;
}

Binder& Binder::Blob(std::span<const std::uint8_t> bytes) {
  ++index_;
  if (code_ == SQLITE_OK) {
    code_ = bytes.empty() ? sqlite3_bind_null(statement_, index_)
                          : sqlite3_bind_blob(statement_, index_, bytes.data(), static_cast<int>(bytes.size()),
                                              SQLITE_STATIC);
  }
  return *this;
}

Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Status Transaction::Begin(Kind kind) {
  // A writer takes the write lock at once, so two writers never deadlock
  // upgrading from a read lock.
  Status begun = Execute(db_, kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
  open_ = begun.ok();
  return begun;
}

Status Transaction::Commit() {
  Status committed = Execute(db_, "COMMIT");
  open_ = !committed.ok();
  return committed;
}

}  // namespace torven::platform::eventlog
