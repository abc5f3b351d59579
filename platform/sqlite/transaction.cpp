#include "platform/sqlite/transaction.h"

#include <cassert>

namespace torven::platform::sqlite {

Result<Transaction> Transaction::Begin(Database& db, Kind kind) {
  if (Status begun = db.Execute(kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN"); !begun) {
    return Result<Transaction>::Error(begun.error());
  }
  return Transaction(&db);
}

// A destructor has nobody to report a failed rollback to.
Transaction::~Transaction() {
  if (db_ != nullptr) static_cast<void>(db_->Execute("ROLLBACK"));
}

Status Transaction::Commit() {
  assert(db_ != nullptr);
  Status committed = db_->Execute("COMMIT");
  if (committed) db_ = nullptr;
  return committed;
}

}  // namespace torven::platform::sqlite
