/*
 * Opens the SQLite file behind a hive, prepares it for use and wraps statements and transactions
 * so that failures come back as Win32 numbers. Connect asks the calling thread's ConnectionCache,
 * which reuses a connection while its path still names the same file and otherwise calls
 * Database::Open. Open sets the busy wait, switches to WAL and then creates the schema, in that
 * order. Statement and Transaction release their SQLite state in their destructors, so an early
 * return leaves nothing pending.
 */
#include "platform/registry/database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/clock.h"
#include "platform/machine_root.h"
#include "platform/registry/failure.h"

namespace torven::platform::registry {
namespace {

// Another process holding the write lock makes us wait this long before the
// call gives up with a time-out.
constexpr int kBusyTimeoutMs = 5000;

// Connections kept per thread; older ones are closed (tests switch machine
// roots often, real processes use one or two databases).
constexpr std::size_t kCachedConnections = 8;

// Uniqueness is on the folded name, so two spellings differing only in case cannot coexist under
// one parent or key. SQLite treats NULLs as distinct in a UNIQUE constraint, so the single root
// rests on its fixed id 1 instead.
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

// Switching a new database to WAL needs it to itself, and SQLite answers
// "busy" at once instead of waiting when another process or thread opens it
// at the same moment; so retry for as long as a busy wait would last.
Status EnableWal(Database& db) {
  constexpr int kRetryMs = 2;
  for (int waited = 0;; waited += kRetryMs) {
    Status status = Execute(db, "PRAGMA journal_mode=WAL");
    // Success and errors other than busy return at once. The limit counts the sleeps made here:
    // after 2500 of them, 5000 ms, the last busy result is returned.
    if (status.error() != kErrorTimeout || waited >= kBusyTimeoutMs) return status;
    sqlite3_sleep(kRetryMs);
  }
}

// Runs at each open. Taking the write lock first makes simultaneous openers go one after another,
// and a failed step rolls everything back when the transaction object is destroyed.
Status CreateSchema(Database& db) {
  auto transaction = Transaction::Begin(db, Transaction::Kind::kWrite);
  if (!transaction) return transaction.error();
  if (Status status = Execute(db, kSchema); !status) return status;
  auto insert = Statement::Prepare(db, kInsertRoot);
  if (!insert) return insert.error();
  // With an existing root the insert is ignored, so reopening a database does not change the
  // root's last write time.
  if (Status status = insert->Bind(1, static_cast<std::int64_t>(clock::FileTimeNow())).Run(); !status) {
    return status;
  }
  return transaction->Commit();
}

// Tells a file from another one later created at the same path, which the path alone cannot show.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// One thread's open connections, ordered from least to most recently used.
class ConnectionCache {
 public:
  ~ConnectionCache() { AbandonIfForked(); }

  Result<std::shared_ptr<Database>> Get(const std::string& path) {
    AbandonIfForked();
    const std::optional<FileIdentity> identity = IdentityOf(path);
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.path == path; });
    if (found != entries_.end()) {
      // A file that is gone or was replaced fails this test, so its old connection is dropped and
      // the path is opened afresh.
      if (identity && *identity == found->identity) {
        // A hit on the first of a, b, c leaves b, c, a, which keeps the front entry as the one to
        // evict.
        std::rotate(found, found + 1, entries_.end());  // most recently used last
        return entries_.back().db;
      }
      entries_.erase(found);
    }
    auto opened = Database::Open(path);
    if (!opened) return Failure{opened.error()};
    // Looked up again because opening may have just created the file.
    const std::optional<FileIdentity> opened_identity = IdentityOf(path);
    if (!opened_identity) return Failure{kErrorRegistryIoFailed};
    // Eviction drops the cache's reference; a caller still holding the shared pointer keeps that
    // connection open.
    if (entries_.size() == kCachedConnections) entries_.erase(entries_.begin());
    entries_.push_back({path, *opened_identity, std::shared_ptr<Database>(std::move(*opened))});
    return entries_.back().db;
  }

 private:
  struct Entry {
    std::string path;
    FileIdentity identity;
    std::shared_ptr<Database> db;
  };

  // SQLite connections must not be carried across a fork. A changed pid shows that these entries
  // were inherited from the parent, so they are abandoned and the child opens its own.
  void AbandonIfForked() {
    if (pid_ == getpid()) return;
    for (Entry& entry : entries_) entry.db->Abandon();
    entries_.clear();
    pid_ = getpid();
  }

  pid_t pid_ = getpid();
  std::vector<Entry> entries_;
};

}  // namespace

std::string HiveDatabasePath(Hive hive) {
  if (hive == Hive::kLocalMachine) return (MachineFolder("registry") / "machine.db").string();
  return (MachineFolder("registry/users") / (std::to_string(geteuid()) + ".db")).string();
}

Win32Error ErrorFromSqlite(int code) {
  // The low byte is the primary code; extended codes add detail above it. For example, 517 (busy
  // snapshot) reduces to 5, SQLITE_BUSY.
  switch (code & 0xff) {
    case SQLITE_OK:
      return kSuccess;
    case SQLITE_NOMEM:
      return kErrorNotEnoughMemory;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      // EnableWal recognises a busy database by this number, so its retry depends on this mapping.
      return kErrorTimeout;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kErrorAccessDenied;
    case SQLITE_TOOBIG:
      return kErrorInvalidParameter;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
      return kErrorRegistryIoFailed;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:  // our statements are fixed, so this means a foreign file
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
      return kErrorBadDb;
    default:
      return kErrorInternal;
  }
}

Result<std::unique_ptr<Database>> Database::Open(const std::string& path) {
  sqlite3* handle = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr);
  // Owns the handle from here on, even when the open failed.
  std::unique_ptr<Database> db(new Database(handle));
  if (code != SQLITE_OK) return Failure{ErrorFromSqlite(code)};
  // Must precede the steps below, so that the schema transaction waits for another writer instead
  // of failing at once.
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  // Comes before the schema because the journal mode cannot be switched to WAL inside a
  // transaction.
  if (Status status = EnableWal(*db); !status) {
    return Failure{status.error()};
  }
  if (Status status = CreateSchema(*db); !status) {
    return Failure{status.error()};
  }
  return db;
}

Database::~Database() {
  // The v2 close defers the real closing until outstanding statements are finalized, so
  // destruction order does not matter.
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

Result<std::shared_ptr<Database>> Connect(const std::string& path) {
  // A cache per thread needs no lock and keeps one thread's transaction off the connections of
  // others.
  thread_local ConnectionCache cache;
  return cache.Get(path);
}

Result<Statement> Statement::Prepare(Database& db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int code = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt,
                                      nullptr);
  if (code != SQLITE_OK) return Failure{ErrorFromSqlite(code)};
  return Statement(stmt);
}

// Finalizing a null statement does nothing.
Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

// A null pointer would bind SQL NULL, so empty text and blobs point at "".
Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
  // statement runs.
  sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> blob) {
  const void* bytes = blob.empty() ? static_cast<const void*>("") : blob.data();
  sqlite3_bind_blob(stmt_, index, bytes, static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  return *this;
}

Result<bool> Statement::Step() {
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return Failure{ErrorFromSqlite(code)};
}

// Steps once, for statements whose rows do not matter; a returned row counts as success too.
Status Statement::Run() {
  auto row = Step();
  return row ? Status() : Status(row.error());
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  // The text must be fetched before its size, since the fetch may convert the value and the size
  // then refers to the UTF-8 form.
  const auto* text = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

// The span points into SQLite's memory and is valid until the statement is stepped, reset or
// finalized, so copy what must last longer. An empty blob comes back as null and gives an empty
// span.
std::span<const std::uint8_t> Statement::Blob(int column) const {
  const void* blob = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (blob == nullptr) return {};
  return {static_cast<const std::uint8_t*>(blob), static_cast<std::size_t>(size)};
}

Status Execute(Database& db, const char* sql) {
  const int code = sqlite3_exec(db.handle(), sql, nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? Status() : Status(ErrorFromSqlite(code));
}

Result<Transaction> Transaction::Begin(Database& db, Kind kind) {
  // IMMEDIATE takes the write lock now. A plain BEGIN takes it at the first write, which can fail
  // as busy after reads have already been made.
  if (Status status = Execute(db, kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN"); !status) {
    return Failure{status.error()};
  }
  return Transaction(&db);
}

Transaction::~Transaction() {
  if (db_ != nullptr) sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

Status Transaction::Commit() {
  assert(db_ != nullptr);
  Status status = Execute(*db_, "COMMIT");
  // Cleared only on success, so a COMMIT that fails is still rolled back by the destructor.
  if (status) db_ = nullptr;
  return status;
}

}  // namespace torven::platform::registry
