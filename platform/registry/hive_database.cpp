#include "platform/registry/hive_database.h"

#include <unistd.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/machine_root.h"

namespace torven::platform::registry {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  last_write INTEGER NOT NULL,
  users_may_set INTEGER NOT NULL DEFAULT 0,
  UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, fold));
)sql";

// AUTOINCREMENT keeps row ids from being reused, so a handle to a deleted
// key never finds a new key under its old id.
constexpr const char* kInsertRoot =
    "INSERT OR IGNORE INTO keys(id, parent, name, fold, last_write) VALUES(1, NULL, '', '', ?1)";

// Tables and root key in one transaction, so no connection sees one without
// the other.
Status CreateSchema(Database& db) {
  auto transaction = Transaction::Begin(db, Transaction::Kind::kWrite);
  if (!transaction) return transaction.error();
  if (Status status = db.Execute(kSchema); !status) return status;
  auto insert = Statement::Prepare(db, kInsertRoot);
  if (!insert) return insert.error();
  if (Status status = insert->Bind(1, static_cast<std::int64_t>(clock::FileTimeNow())).Run(); !status) {
    return status;
  }
  return transaction->Commit();
}

const sqlite::Profile kHiveProfile{
    .errors = {.damaged = kErrorBadDb,
               .cannot_open = kErrorRegistryIoFailed,
               .disk_full = kErrorRegistryIoFailed,
               .io_failed = kErrorRegistryIoFailed,
               .too_big = kErrorInvalidParameter},
    .create_schema = CreateSchema,
    // Every user reads the machine hive, root alone writes it; the users'
    // hives lie in a private folder.
    .file_mode = 0644,
};

}  // namespace

std::string HiveDatabasePath(Hive hive) {
  // The registry folder is passable by every user, made so before the
  // users' private folder inside it.
  const fs::path registry = MachineFolder("registry", kPassableFolderMode);
  if (hive == Hive::kLocalMachine) return (registry / "machine.db").string();
  return (MachineFolder("registry/users") / (std::to_string(geteuid()) + ".db")).string();
}

Result<std::shared_ptr<Database>> ConnectHive(const std::string& path) { return sqlite::Connect(path, kHiveProfile); }

}  // namespace torven::platform::registry
