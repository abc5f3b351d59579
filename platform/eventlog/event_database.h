// The event log's SQLite file: opening it (WAL, busy timeout, schema),
// statement and transaction handles, and SQLite codes as Win32 numbers.
// Internal to the event log; a connection is opened for each call and never
// kept, so none is carried across fork() into a child.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace torven::platform::eventlog {

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The Win32 number for a SQLite result code. Our SQL is fixed, so a plain
// SQL error can only mean a file whose tables are not ours: it counts as damage.
Win32Error ErrorFromSqlite(int code);

// Opens (creating when missing) <machine root>/eventlog/events.db with its tables.
Result<Database> OpenEventDatabase();

Result<Statement> Prepare(sqlite3* db, std::string_view sql);

// Runs SQL that returns no rows the caller needs.
Status Execute(sqlite3* db, const char* sql);

// Binds a statement's parameters in order (?1, ?2, ...), keeping the first
// failure. Text and blobs are not copied: they must outlive the statement's step.
class Binder {
 public:
  explicit Binder(sqlite3_stmt* statement) : statement_(statement) {}

  Binder& Integer(std::int64_t value);
  Binder& Text(std::string_view value);
  // No bytes bind as NULL.
  Binder& Blob(std::span<const std::uint8_t> bytes);
  Status status() const { return ErrorFromSqlite(code_); }

 private:
  sqlite3_stmt* statement_;
  int index_ = 0;
  int code_ = SQLITE_OK;
};

// Begins a transaction and rolls it back on destruction unless committed.
class Transaction {
 public:
  enum class Kind { kRead, kWrite };

  explicit Transaction(sqlite3* db) : db_(db) {}
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  Status Begin(Kind kind);
  Status Commit();

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace torven::platform::eventlog
