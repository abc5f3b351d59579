#include "platform/sqlite/statement.h"

#include <limits>

namespace torven::platform::sqlite {
namespace {

// SQLite takes lengths as int, and reads a negative one as "up to the NUL".
bool FitsSqliteLength(std::size_t size) { return size <= static_cast<std::size_t>(std::numeric_limits<int>::max()); }

}  // namespace

Result<Statement> Statement::Prepare(Database& db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int code = db.TakeStatement(sql, stmt);
  if (code != SQLITE_OK) return Result<Statement>::Error(db.Error(code));
  return Statement(stmt, db);
}

Statement::~Statement() {
  if (stmt_ != nullptr) db_->GiveBack(stmt_);
}

Statement& Statement::Keep(int bind_code) {
  if (bind_code_ == SQLITE_OK) bind_code_ = bind_code;
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) { return Keep(sqlite3_bind_int64(stmt_, index, value)); }

// A null pointer would bind SQL NULL, so empty text and blobs point at "".
Statement& Statement::Bind(int index, std::string_view text) {
  if (!FitsSqliteLength(text.size())) return Keep(SQLITE_TOOBIG);
  return Keep(sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> blob) {
  if (!FitsSqliteLength(blob.size())) return Keep(SQLITE_TOOBIG);
  const void* bytes = blob.empty() ? static_cast<const void*>("") : blob.data();
  return Keep(sqlite3_bind_blob(stmt_, index, bytes, static_cast<int>(blob.size()), SQLITE_TRANSIENT));
}

Statement& Statement::BindNull(int index) { return Keep(sqlite3_bind_null(stmt_, index)); }

// Whatever made the last step fail has been reported by that step.
Statement& Statement::Reset() {
  sqlite3_reset(stmt_);
  bind_code_ = SQLITE_OK;
  return *this;
}

Result<bool> Statement::Step() {
  if (bind_code_ != SQLITE_OK) return Result<bool>::Error(db_->Error(bind_code_));
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return Result<bool>::Error(db_->Error(code));
}

Status Statement::Run() {
  Result<bool> row = Step();
  return row ? Status() : Status(row.error());
}

ColumnType Statement::Type(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return ColumnType::kInteger;
    case SQLITE_FLOAT:
      return ColumnType::kFloat;
    case SQLITE_TEXT:
      return ColumnType::kText;
    case SQLITE_BLOB:
      return ColumnType::kBlob;
    default:
      return ColumnType::kNull;
  }
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

// The pointer first, then the size, as SQLite asks: the size is then that of
// the text just made from the value.
std::string_view Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::span<const std::uint8_t> Statement::Blob(int column) const {
  const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  if (blob == nullptr) return {};
  return {blob, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

}  // namespace torven::platform::sqlite
