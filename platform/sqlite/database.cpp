#include "platform/sqlite/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace torven::platform::sqlite {
namespace {

// Real time, not the injectable clock: how long SQLite waits for another
// connection's write transaction to end before the call gives up with 1460.
constexpr int kBusyTimeoutMs = 5000;

bool IsBusy(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Switching a new database to WAL needs the file to itself, and SQLite
// answers "busy" at once, without its busy wait, when another connection
// (thread or process) opens the file at the same moment; so retry for as long
// as a busy wait would last.
Status SwitchToWal(Database& db) {
  constexpr int kRetryMs = 2;
  for (int waited = 0;; waited += kRetryMs) {
    const int code = sqlite3_exec(db.handle(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (!IsBusy(code) || waited >= kBusyTimeoutMs) return db.Error(code);
    sqlite3_sleep(kRetryMs);
  }
}

// SQLite removes the -wal and -shm files as the last connection closes; a
// process that may only read the database (a user reading the machine hive
// root writes) can open it in WAL mode only while both are there, so they
// stay.
Status KeepWalFiles(Database& db) {
  int keep = 1;
  return db.Error(sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep));
}

// Makes a missing file with the profile's mode before SQLite opens it; a
// process that may not make it (a reader) just fails here and opens what
// is there.
void CreateWithMode(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return;
  ::fchmod(fd, mode);
  ::close(fd);
}

}  // namespace

Result<std::unique_ptr<Database>> Database::Open(const std::string& path, const Profile& profile) {
  using Opened = Result<std::unique_ptr<Database>>;
  if (profile.file_mode != 0) CreateWithMode(path, profile.file_mode);
  sqlite3* handle = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Owns the handle from here on: SQLite hands one out even when the open fails.
  std::unique_ptr<Database> db(new Database(handle, profile));
  if (code != SQLITE_OK) return Opened::Error(db->Error(code));
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  if (Status kept = KeepWalFiles(*db); !kept) return Opened::Error(kept.error());
  // SQLite opens a file this process may not write read-only: a reader of a
  // database its owner set up, which it neither switches nor adds to.
  if (sqlite3_db_readonly(handle, "main") == 1) return db;
  if (Status wal = SwitchToWal(*db); !wal) return Opened::Error(wal.error());
  if (Status schema = profile.create_schema(*db); !schema) return Opened::Error(schema.error());
  return db;
}

Database::~Database() {
  if (db_ == nullptr) return;
  for (auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

int Database::TakeStatement(std::string_view sql, sqlite3_stmt*& stmt) {
  if (auto kept = kept_.find(sql); kept != kept_.end() && kept->second != nullptr) {
    stmt = std::exchange(kept->second, nullptr);
    return SQLITE_OK;
  }
  return sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                            nullptr);
}

void Database::GiveBack(sqlite3_stmt* stmt) {
  // Every service prepares a few fixed texts; the bound only guards memory.
  constexpr std::size_t kMaxTexts = 64;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (db_ != nullptr) {
    const std::string_view sql = sqlite3_sql(stmt);
    auto slot = kept_.find(sql);
    if (slot == kept_.end() && kept_.size() < kMaxTexts) slot = kept_.emplace(sql, nullptr).first;
    if (slot != kept_.end() && slot->second == nullptr) {
      slot->second = stmt;
      return;
    }
  }
  sqlite3_finalize(stmt);
}

Status Database::Execute(const char* sql) { return Error(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

}  // namespace torven::platform::sqlite
