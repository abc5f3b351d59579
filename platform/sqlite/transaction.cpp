/*
 * Opens a transaction or savepoint and ends it once, by Commit or by the destructor's rollback; a
 * non-null db_ means that rollback is still owed.
 */
#include "platform/sqlite/transaction.h"

#include <cassert>

namespace torven::platform::sqlite {
namespace {

// Nested savepoints can share one name because SQLite matches the innermost, so they must end in
// reverse order.
constexpr const char* kBeginNested = "SAVEPOINT torven_nested";
constexpr const char* kCommitNested = "RELEASE torven_nested";
// ROLLBACK TO leaves the savepoint open; RELEASE then removes it.
constexpr const char* kRollbackNested = "ROLLBACK TO torven_nested; RELEASE torven_nested";

}  // namespace

Result<Transaction> Transaction::Begin(Database& db, Kind kind) {
  const bool nested = sqlite3_get_autocommit(db.handle()) == 0;
  const char* begin = nested ? kBeginNested : kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN";
  if (Status begun = db.Execute(begin); !begun) return Result<Transaction>::Error(begun.error());
  return Transaction(&db, nested);
}

// A destructor has nobody to report a failed rollback to.
Transaction::~Transaction() {
  if (db_ != nullptr) static_cast<void>(db_->Execute(nested_ ? kRollbackNested : "ROLLBACK"));
}

Status Transaction::Commit() {
  assert(db_ != nullptr);
  Status committed = db_->Execute(nested_ ? kCommitNested : "COMMIT");
  // A failed commit keeps db_, so the destructor rolls back.
  if (committed) db_ = nullptr;
  return committed;
}

}  // namespace torven::platform::sqlite
