// SQLite plumbing of the registry: connections, statements, transactions.
//
// Each thread keeps its own connection per database file. Nothing read is
// kept between calls, so every call sees what other processes committed. A
// cached connection is dropped when the file it was opened on is no longer
// the file at its path (a test's machine root went away) and is abandoned,
// never closed, in a forked child: SQLite forbids using a connection across
// fork, and closing it there could disturb the parent's locks.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/registry.h"
#include "platform/result.h"

namespace torven::platform::registry {

// The database file of a hive under the current machine root (its folder is
// created when missing).
std::string HiveDatabasePath(Hive hive);

// Maps a SQLite result code to the Win32 number reported for it.
Win32Error ErrorFromSqlite(int code);

class Database {
 public:
  // Opens (creating when missing) the database at `path` in WAL mode with
  // the registry's tables.
  static Result<std::unique_ptr<Database>> Open(const std::string& path);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }

  // Rows changed by the last statement, and the row id it inserted last.
  int Changes() const { return sqlite3_changes(db_); }
  std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

  // Forgets the connection without closing it (for a forked child).
  void Abandon() { db_ = nullptr; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// This thread's connection to the database at `path`, opened on first use.
Result<std::shared_ptr<Database>> Connect(const std::string& path);

// One prepared statement; finalized when it goes out of scope.
class Statement {
 public:
  static Result<Statement> Prepare(Database& db, std::string_view sql);

  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, std::span<const std::uint8_t> blob);

  // Runs to the next row: true for a row, false when done.
  Result<bool> Step();
  // Runs a statement that returns no rows.
  Status Run();

  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::span<const std::uint8_t> Blob(int column) const;

 private:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_;
};

// Runs one SQL text without results (schema, pragmas, transaction control).
Status Execute(Database& db, const char* sql);

// A transaction that rolls back unless committed. Write transactions take
// the write lock at once, so two writers queue instead of deadlocking.
class Transaction {
 public:
  enum class Kind { kRead, kWrite };
  static Result<Transaction> Begin(Database& db, Kind kind);

  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status Commit();

 private:
  explicit Transaction(Database* db) : db_(db) {}
  Database* db_;
};

}  // namespace torven::platform::registry
