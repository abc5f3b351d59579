// A transaction on one connection, rolled back unless committed.
//
// Begun while the connection is already inside a transaction (a caller
// grouping many calls into one), it is a savepoint of that transaction
// instead: its commit keeps its changes for the outer commit, its rollback
// undoes only its own.
#pragma once

#include <utility>

#include "platform/result.h"
#include "platform/sqlite/database.h"

namespace torven::platform::sqlite {

class Transaction {
 public:
  // kRead sees one consistent snapshot; kWrite takes the write lock at once,
  // so two writers queue instead of deadlocking on an upgrade.
  enum class Kind { kRead, kWrite };

  // `db` must outlive the transaction.
  static Result<Transaction> Begin(Database& db, Kind kind);

  Transaction(Transaction&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), nested_(other.nested_) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status Commit();

 private:
  Transaction(Database* db, bool nested) : db_(db), nested_(nested) {}
  Database* db_;
  bool nested_;
};

}  // namespace torven::platform::sqlite
