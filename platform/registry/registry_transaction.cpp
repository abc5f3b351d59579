// RunTransaction: one write transaction per hive, held while `apply` runs;
// the Key calls inside find their connection in a transaction and nest as
// savepoints (sqlite::Transaction).
#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/registry.h"
#include "platform/registry/hive_database.h"
#include "platform/registry/key_session.h"

namespace torven::platform::registry {
namespace {

struct HiveTransaction {
  std::shared_ptr<Database> db;
  Transaction transaction;  // declared after `db`, so it ends first
};

// Write transactions on every hive, always in the same order so that two
// callers never hold one each while waiting for the other.
Result<std::vector<HiveTransaction>> BeginAll(std::vector<Hive> hives) {
  std::sort(hives.begin(), hives.end());
  hives.erase(std::unique(hives.begin(), hives.end()), hives.end());
  std::vector<HiveTransaction> begun;
  for (const Hive hive : hives) {
    Result<std::shared_ptr<Database>> db = ConnectHive(HiveDatabasePath(hive));
    if (!db) return Failure{db.error()};
    Result<Transaction> transaction = Transaction::Begin(**db, Transaction::Kind::kWrite);
    if (!transaction) return Failure{transaction.error()};
    begun.push_back({std::move(*db), std::move(*transaction)});
  }
  return begun;
}

// One run of `apply` inside the transactions; 1460 asks for another run.
Status Attempt(std::span<const Hive> hives, const std::function<Status()>& apply) {
  Result<std::vector<HiveTransaction>> begun = BeginAll({hives.begin(), hives.end()});
  if (!begun) return begun.error();
  if (Status applied = apply(); !applied) return applied;
  for (HiveTransaction& hive : *begun) {
    if (Status committed = hive.transaction.Commit(); !committed) return committed;
  }
  return kSuccess;
}

}  // namespace

Status RunTransaction(std::span<const Hive> hives, const std::function<Status()>& apply) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransactionPatienceMs);
  for (;;) {
    Status status = Guarded([&]() -> Status { return Attempt(hives, apply); });
    if (status.error() != kErrorTimeout || std::chrono::steady_clock::now() >= deadline) return status;
  }
}

}  // namespace torven::platform::registry
