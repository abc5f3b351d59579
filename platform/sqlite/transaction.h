// A transaction on one connection, rolled back unless committed.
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

  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status Commit();

 private:
  explicit Transaction(Database* db) : db_(db) {}
  Database* db_;
};

}  // namespace torven::platform::sqlite
