#include "platform/accounts/account_database.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/machine_root.h"
#include "platform/sqlite/connection_cache.h"

namespace torven::platform::accounts {
namespace {

constexpr const char* kSchema = R"sql(
  CREATE TABLE IF NOT EXISTS accounts(
    domain TEXT NOT NULL COLLATE NOCASE,
    name TEXT NOT NULL COLLATE NOCASE,
    upn TEXT COLLATE NOCASE,
    salt BLOB NOT NULL,
    hash BLOB NOT NULL,
    iterations INTEGER NOT NULL,
    flags INTEGER NOT NULL,
    PRIMARY KEY(domain, name));
  CREATE UNIQUE INDEX IF NOT EXISTS accounts_by_upn ON accounts(upn) WHERE upn IS NOT NULL;
  CREATE TABLE IF NOT EXISTS tokens(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    domain TEXT NOT NULL,
    name TEXT NOT NULL,
    pid INTEGER NOT NULL);
  CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";

Status CreateSchema(sqlite::Database& db) { return db.Execute(kSchema); }

constexpr Win32Error kErrorDiskFull = 112;

const sqlite::Profile kAccountProfile{
    .errors = {.damaged = kErrorInvalidData,
               .cannot_open = kErrorAccessDenied,
               .disk_full = kErrorDiskFull,
               .io_failed = kErrorInternal,
               .too_big = kErrorInvalidParameter},
    .create_schema = CreateSchema,
};

}  // namespace

std::string AccountDatabasePath() {
  const std::string path = (MachineFolder("accounts") / "accounts.db").string();
  // SQLite would create the file with the umask's mode: make it private first.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) ::close(fd);
  return path;
}

Result<std::shared_ptr<sqlite::Database>> ConnectAccountDatabase(const std::string& path) {
  return sqlite::Connect(path, kAccountProfile);
}

}  // namespace torven::platform::accounts
