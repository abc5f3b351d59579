/*
 * Opens the accounts database and keeps the RID and group rows of each account in step with its
 * row in accounts. ConnectAccountDatabase passes on kAccountProfile, which carries CreateSchema;
 * that creates the tables, then fills in a missing machine SID and missing RIDs through
 * MakeIdentities. GiveIdentity and ForgetIdentity run several statements on the caller's
 * connection and open no transaction, so their steps are atomic only inside one the caller holds,
 * as MakeIdentities does. The next RID is kept in counters, which ForgetIdentity leaves alone, so
 * a removed account's number is not given out again.
 */
#include "platform/accounts/account_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/accounts.h"
#include "platform/crypto.h"
#include "platform/machine_root.h"
#include "platform/security.h"
#include "platform/sqlite/connection_cache.h"
#include "platform/sqlite/statement.h"
#include "platform/sqlite/transaction.h"
#include "platform/text.h"

namespace torven::platform::accounts {
namespace {

using sqlite::Statement;
using sqlite::Transaction;

// Each statement is IF NOT EXISTS, so running the script on an existing store leaves its tables
// alone. The partial index lets many accounts have no UPN while those that have one must differ.
// UNIQUE on rid spans all domains: one number sequence serves the whole machine.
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
  CREATE TABLE IF NOT EXISTS machine(name TEXT PRIMARY KEY, value TEXT NOT NULL);
  CREATE TABLE IF NOT EXISTS account_rids(
    domain TEXT NOT NULL COLLATE NOCASE,
    name TEXT NOT NULL COLLATE NOCASE,
    rid INTEGER NOT NULL UNIQUE,
    PRIMARY KEY(domain, name));
  CREATE TABLE IF NOT EXISTS group_members(
    group_domain TEXT NOT NULL COLLATE NOCASE,
    group_name TEXT NOT NULL COLLATE NOCASE,
    member_domain TEXT NOT NULL COLLATE NOCASE,
    member_name TEXT NOT NULL COLLATE NOCASE,
    PRIMARY KEY(group_domain, group_name, member_domain, member_name));
)sql";

constexpr std::uint32_t kFirstAccountRid = 1000;  // below are the well-known RIDs

// What stores made before SIDs lack: the machine SID and the accounts'
// RIDs (with their default group). Read first, so a store that has them
// takes no write lock; made in one write transaction otherwise.
bool NeedsIdentities(sqlite::Database& db) {
  auto check = Statement::Prepare(db,
                                  "SELECT NOT EXISTS(SELECT 1 FROM machine WHERE name = 'sid') OR EXISTS("
                                  "SELECT 1 FROM accounts a WHERE NOT EXISTS(SELECT 1 FROM account_rids r "
                                  "WHERE r.domain = a.domain AND r.name = a.name))");
  // A failed prepare or step counts as "needed": a bool can't carry the error, while
  // MakeIdentities returns a Status that can.
  if (!check) return true;
  auto row = check->Step();
  return !row || !*row || check->Int(0) != 0;
}

// Gives S-1-5-21-a-b-c, where a, b and c are random 32-bit numbers cut from 12 random bytes, four
// for each. The 21 stays in subs[0], so the copy starts at subs[1].
Result<std::u16string> NewMachineSidText() {
  std::uint32_t subs[4] = {21, 0, 0, 0};
  std::uint8_t random[12] = {};
  if (Status status = crypto::GenRandom(random); !status) return Result<std::u16string>::Error(status.error());
  for (int i = 0; i < 3; ++i) std::memcpy(&subs[1 + i], random + 4 * i, 4);
  return Sid::Make(5, subs)->Text();
}

Status MakeIdentities(sqlite::Database& db) {
  auto transaction = Transaction::Begin(db, Transaction::Kind::kWrite);
  if (!transaction) return transaction.error();
  auto sid = NewMachineSidText();
  if (!sid) return sid.error();
  // OR IGNORE keeps a SID that is already there, for instance when only RIDs were lacking.
  // Replacing it would change the SID of every local account.
  auto insert = Statement::Prepare(db, "INSERT OR IGNORE INTO machine(name, value) VALUES('sid', ?1)");
  if (!insert) return insert.error();
  if (Status status = insert->Bind(1, text::Utf16ToUtf8Lossy(*sid)).Run(); !status) return status;
  auto lacking = Statement::Prepare(db,
                                    "SELECT domain, name FROM accounts a WHERE NOT EXISTS(SELECT 1 FROM account_rids r "
                                    "WHERE r.domain = a.domain AND r.name = a.name) ORDER BY domain, name");
  if (!lacking) return lacking.error();
  // The names are collected before any RID is given, because GiveIdentity inserts into
  // account_rids, which the query reads, and SQLite doesn't define whether a running SELECT sees
  // such changes.
  std::vector<std::pair<std::string, std::string>> names;
  for (;;) {
    auto row = lacking->Step();
    if (!row) return row.error();
    if (!*row) break;
    names.emplace_back(lacking->Text(0), lacking->Text(1));
  }
  for (const auto& [domain, name] : names) {
    if (Status status = GiveIdentity(db, domain, name); !status) return status;
  }
  return transaction->Commit();
}

Status CreateSchema(sqlite::Database& db) {
  // The tables must exist before NeedsIdentities queries them.
  if (Status status = db.Execute(kSchema); !status) return status;
  return NeedsIdentities(db) ? MakeIdentities(db) : Status{};
}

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

Status GiveIdentity(sqlite::Database& db, std::string_view domain, std::string_view name) {
  // The RID is the larger of kFirstAccountRid and the stored counter. With no counter yet,
  // coalesce turns NULL into 0, since max() with a NULL argument is NULL and rid may not be. The
  // first account thus gets 1000 and the second 1001. An account that already has a RID makes the
  // plain INSERT fail.
  auto rid = Statement::Prepare(db,
                                "INSERT INTO account_rids(domain, name, rid) VALUES(?1, ?2, max(?3, "
                                "(SELECT coalesce(max(value), 0) FROM counters WHERE name = 'next_rid')))");
  if (!rid) return rid.error();
  if (Status status = rid->Bind(1, domain).Bind(2, name).Bind(3, kFirstAccountRid).Run(); !status) return status;
  // Must follow the insert above, as it reads that row back: after RID 1000 the counter becomes
  // 1001. The upsert also creates the counter the first time.
  auto next = Statement::Prepare(db,
                                 "INSERT INTO counters(name, value) VALUES('next_rid', (SELECT rid + 1 FROM "
                                 "account_rids WHERE domain = ?1 AND name = ?2)) "
                                 "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
  if (!next) return next.error();
  if (Status status = next->Bind(1, domain).Bind(2, name).Run(); !status) return status;
  // An exact comparison, so the domain has to be spelt as it is stored.
  const bool local = domain == text::Utf16ToUtf8Lossy(kLocalAccountDomain);
  auto member = Statement::Prepare(db,
                                   "INSERT OR IGNORE INTO group_members(group_domain, group_name, member_domain, "
                                   "member_name) VALUES(?1, ?2, ?3, ?4)");
  if (!member) return member.error();
  member->Bind(1, local ? std::string_view(kBuiltinGroupDomain) : domain)
      .Bind(2, local ? kUsersGroup : kDomainUsersGroup)
      .Bind(3, domain)
      .Bind(4, name);
  return member->Run();
}

Status ForgetIdentity(sqlite::Database& db, std::string_view domain, std::string_view name) {
  // Only rows where the account is the member go; the same two parameters fit both statements.
  for (const char* sql : {"DELETE FROM account_rids WHERE domain = ?1 AND name = ?2",
                          "DELETE FROM group_members WHERE member_domain = ?1 AND member_name = ?2"}) {
    auto remove = Statement::Prepare(db, sql);
    if (!remove) return remove.error();
    if (Status status = remove->Bind(1, domain).Bind(2, name).Run(); !status) return status;
  }
  return {};
}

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
