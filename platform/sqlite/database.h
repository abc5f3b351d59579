// One SQLite database file of a platform service, in WAL mode.
//
// A service describes its databases once, in a Profile: the tables it needs
// and the numbers its errors are reported in. Opening a file creates it when
// missing, switches it to WAL (so readers never wait for a writer and other
// processes see each commit at once), keeps its -wal and -shm files after
// the last connection closes (so a process that may only read the file can
// still open it), sets a busy timeout (so writers of several processes queue
// instead of failing) and has the service create its tables. Connections
// are kept per thread by Connect (connection_cache.h); Statement and
// Transaction work on them. A connection keeps the statements it prepared
// once they are done with, for the next use of the same SQL text: parsing
// the SQL was most of the CPU of a registry call.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/result.h"
#include "platform/sqlite/error_numbers.h"

namespace torven::platform::sqlite {

class Database;

// What a service fixes for every database it opens. Held by address by each
// connection: give it static storage.
struct Profile {
  ErrorNumbers errors;
  // Creates the service's tables and first rows when missing. Runs on each
  // new connection, so it must be idempotent; it takes a write transaction
  // itself where its steps must stand or fall together (a plain
  // CREATE ... IF NOT EXISTS of tables that exist takes no write lock).
  Status (*create_schema)(Database& db);
  // The mode a missing file is made with, whatever the umask (SQLite gives
  // its -wal and -shm files the same); 0 leaves it to SQLite and the umask.
  mode_t file_mode = 0;
};

class Database {
 public:
  // Opens (creating when missing) the database at `path`; the caller owns it.
  // A file this process may not write is opened read-only, as it is: its
  // owner made its tables, and a write through it fails with access denied.
  static Result<std::unique_ptr<Database>> Open(const std::string& path, const Profile& profile);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }

  // The service's number for a SQLite result code.
  Win32Error Error(int code) const { return ErrorFromSqlite(code, profile_->errors); }

  // Runs SQL text that returns no rows (schema, pragmas, transaction control).
  Status Execute(const char* sql);

  // Rows changed by the last statement, and the row id it inserted last.
  int Changes() const { return sqlite3_changes(db_); }
  std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

  // Forgets the connection without closing it: a forked child must not use
  // or close what its parent opened.
  void Abandon() {
    db_ = nullptr;
    kept_.clear();
  }

 private:
  friend class Statement;

  Database(sqlite3* db, const Profile& profile) : db_(db), profile_(&profile) {}

  // A prepared statement for `sql`: a kept one, or prepared now. The caller
  // owns it until it hands it back.
  int TakeStatement(std::string_view sql, sqlite3_stmt*& stmt);
  // Keeps a statement its user is done with, reset and unbound; finalizes
  // it when one for its SQL is kept already or the connection knows enough
  // texts.
  void GiveBack(sqlite3_stmt* stmt);

  // Hashes the SQL text as a string_view, so a lookup copies nothing.
  struct SqlHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view sql) const { return std::hash<std::string_view>{}(sql); }
  };

  sqlite3* db_;
  const Profile* profile_;
  // One statement per SQL text, null while in use: a text keeps its entry,
  // so taking and giving back allocate nothing.
  std::unordered_map<std::string, sqlite3_stmt*, SqlHash, std::equal_to<>> kept_;
};

}  // namespace torven::platform::sqlite
