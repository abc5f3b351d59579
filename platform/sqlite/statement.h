// One prepared SQL statement: parameters bound by number (?1, ?2, ...), rows
// stepped through, columns read by number. When it goes out of scope it goes
// back to its connection, reset and unbound, for the next Prepare of the
// same text (database.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "platform/result.h"
#include "platform/sqlite/database.h"

namespace torven::platform::sqlite {

// What a column of the current row holds.
enum class ColumnType { kInteger, kFloat, kText, kBlob, kNull };

class Statement {
 public:
  // `db` must outlive the statement. `sql` is one statement.
  static Result<Statement> Prepare(Database& db, std::string_view sql);

  Statement(Statement&& other) noexcept
      : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_), bind_code_(other.bind_code_) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Text and blobs are copied. The first failure to bind is kept and
  // reported by the next Step or Run, so a chain of binds needs no checks.
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, std::span<const std::uint8_t> blob);  // no bytes: zero-length, not NULL
  Statement& BindNull(int index);

  // Back to before the first row, to run again after new binds.
  Statement& Reset();

  // Runs to the next row: true for a row, false when done.
  Result<bool> Step();
  // Runs a statement whose rows are not needed.
  Status Run();

  // Columns of the current row. Text and blobs point into the statement and
  // last until the next Step, Reset or the statement's end.
  ColumnType Type(int column) const;
  std::int64_t Int(int column) const;
  std::string_view Text(int column) const;
  std::span<const std::uint8_t> Blob(int column) const;

 private:
  Statement(sqlite3_stmt* stmt, Database& db) : stmt_(stmt), db_(&db) {}
  Statement& Keep(int bind_code);

  sqlite3_stmt* stmt_;
  Database* db_;
  int bind_code_ = SQLITE_OK;
};

}  // namespace torven::platform::sqlite
