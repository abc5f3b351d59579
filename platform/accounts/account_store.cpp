// The accounts of the machine and its domains: adding and changing them
// (only where machine settings may be written), and checking passwords.
#include <unistd.h>

#include <array>
#include <atomic>

#include "platform/accounts.h"
#include "platform/accounts/account_store.h"
#include "platform/accounts/account_database.h"
#include "platform/crypto.h"
#include "platform/registry.h"
#include "platform/sqlite/statement.h"
#include "platform/sqlite/transaction.h"
#include "platform/text.h"

namespace torven::platform {
namespace {

using accounts::AccountDatabasePath;
using accounts::ConnectAccountDatabase;
using accounts::Utf8;
using accounts::WriteAccounts;
using sqlite::Statement;
using sqlite::Transaction;

// Turns passwords into salted hashes held in rows of the accounts table, and recomputes those
// hashes to check a password. The changing calls run their SQL as a callback of WriteAccounts,
// which commits only when the callback returns success, so a failed step leaves its earlier steps
// uncommitted. StoreHash is the shared path for replacing a password, and UpdateAccount the shared
// path for statements that must hit an existing row. FindAccount, PasswordMatches and
// SpendHashTime serve the logon and work on what the caller passes, without opening the database
// themselves.
constexpr std::size_t kSaltSize = 16;

// Zero means no override, so setting it back to 0 restores the normal count. It is atomic because
// a test may change it while another thread hashes.
std::atomic<std::uint32_t> g_iterations_for_testing{0};

std::uint32_t HashIterations() {
  const std::uint32_t for_testing = g_iterations_for_testing.load();
  return for_testing != 0 ? for_testing : crypto::kPasswordHashIterations;
}

// Lays the password out as UTF-16 little-endian without a terminator: u"A" (0x0041) becomes 41 00.
// Stored hashes depend on this byte order, so changing it would make every existing password fail.
// The full size is reserved first, so the buffer doesn't move while password bytes are being
// added.
SecureBytes PasswordBytes(std::u16string_view password) {
  SecureBytes bytes;
  bytes.reserve(password.size() * 2);
  for (char16_t unit : password) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// A backslash or an @ in a name would make LookupFor split it into a name and a domain, so an
// account with such a name could not be reached by its bare name.
bool ValidAccountName(std::u16string_view name) {
  return !name.empty() && name.find_first_of(u"\\@") == std::u16string_view::npos;
}

// Any flag bit outside kAllAccountFlags refuses the account, so unknown bits don't reach the store
// through AddAccount.
bool ValidAccount(const Account& account) {
  return ValidAccountName(account.name) && !account.domain.empty() &&
         account.domain.find(u'\\') == std::u16string::npos && (account.flags & ~kAllAccountFlags) == 0;
}

// The three values belong together: a hash can be checked only with the salt and iteration count
// it was made with, so they are written in one statement.
struct StoredHash {
  SecureBytes salt;
  SecureBytes hash;
  std::uint32_t iterations = 0;
};

// Draws a fresh salt on each call, so two accounts with the same password get different hashes.
// The iteration count is recorded beside the hash, which lets the default change later without
// breaking older rows.
Result<StoredHash> NewHash(std::u16string_view password) {
  StoredHash stored{SecureBytes(kSaltSize), {}, HashIterations()};
  if (Status status = crypto::GenRandom(stored.salt); !status) return Result<StoredHash>::Error(status.error());
  auto hash = crypto::HashPassword(PasswordBytes(password), stored.salt, stored.iterations);
  if (!hash) return Result<StoredHash>::Error(hash.error());
  stored.hash = std::move(*hash);
  return stored;
}

// Runs UPDATE `sql` (?1 domain, ?2 name, then `bind`'s) and turns "no row"
// into 2221.
template <class Bind>
Status UpdateAccount(sqlite::Database& db, std::string_view sql, std::u16string_view domain,
                     std::u16string_view name, Bind bind) {
  // The callback binds from ?3 on, since ?1 and ?2 are taken here for the key.
  auto statement = Statement::Prepare(db, sql);
  if (!statement) return statement.error();
  statement->Bind(1, Utf8(domain)).Bind(2, Utf8(name));
  bind(*statement);
  if (Status status = statement->Run(); !status) return status;
  // SQLite counts the rows a statement matched, even when the new values equal the old ones.
  // Setting flags an account already has is therefore a success, and 0 means that no such account
  // exists.
  return db.Changes() == 0 ? Status(kErrorUserNotFound) : Status{};
}

// `clear_flags` holds the bits to remove: flags 5 with clear_flags 4 gives 5 & ~4 = 1, and
// clear_flags 0 leaves the flags as they were. The hash and the flags change in one UPDATE, so
// neither is stored without the other.
Status StoreHash(sqlite::Database& db, std::u16string_view domain, std::u16string_view name,
                 std::u16string_view password, std::uint32_t clear_flags) {
  auto stored = NewHash(password);
  if (!stored) return stored.error();
  return UpdateAccount(db, "UPDATE accounts SET salt = ?3, hash = ?4, iterations = ?5, flags = flags & ~?6 "
                           "WHERE domain = ?1 AND name = ?2",
                       domain, name, [&](Statement& s) {
                         // `stored` is captured by reference and outlives UpdateAccount, so the
                         // bound buffers stay valid while the statement runs.
                         s.BindBlob(3, stored->salt).BindBlob(4, stored->hash).Bind(5, stored->iterations);
                         s.Bind(6, clear_flags);
                       });
}

}  // namespace

namespace accounts {

// Failure and absence are separate answers: an error means the store could not be read, an empty
// optional that no row matched. With by_upn the query's domain is ignored and its name is compared
// with the upn column.
Result<std::optional<StoredAccount>> FindAccount(sqlite::Database& db, const AccountQuery& query) {
  auto statement = query.by_upn
                       ? Statement::Prepare(db, "SELECT domain, name, salt, hash, iterations, flags FROM accounts "
                                                "WHERE upn = ?1")
                       : Statement::Prepare(db, "SELECT domain, name, salt, hash, iterations, flags FROM accounts "
                                                "WHERE domain = ?1 AND name = ?2");
  if (!statement) return Result<std::optional<StoredAccount>>::Error(statement.error());
  if (query.by_upn) {
    statement->Bind(1, Utf8(query.name));
  } else {
    statement->Bind(1, Utf8(query.domain)).Bind(2, Utf8(query.name));
  }
  auto row = statement->Step();
  if (!row) return Result<std::optional<StoredAccount>>::Error(row.error());
  if (!*row) return std::optional<StoredAccount>();
  // Column data belongs to the statement, which ends with this function, so texts and blobs are
  // copied into the result.
  StoredAccount found;
  found.domain = std::string(statement->Text(0));
  found.name = std::string(statement->Text(1));
  found.salt.assign(statement->Blob(2).begin(), statement->Blob(2).end());
  found.hash.assign(statement->Blob(3).begin(), statement->Blob(3).end());
  found.iterations = static_cast<std::uint32_t>(statement->Int(4));
  found.flags = static_cast<std::uint32_t>(statement->Int(5));
  return std::optional<StoredAccount>(std::move(found));
}

// Hashes with the account's own salt and iteration count, not the current default, so rows written
// under another count still verify. If hashing itself fails, the answer is false, the same as for
// a wrong password.
bool PasswordMatches(const StoredAccount& account, std::u16string_view password) {
  auto hash = crypto::HashPassword(PasswordBytes(password), account.salt, account.iterations);
  return hash && crypto::EqualInConstantTime(*hash, account.hash);
}

void SpendHashTime(std::u16string_view password) {
  // Only the cost matters here, because the result is dropped; the salt has the same size as a
  // real one.
  static const std::array<std::uint8_t, kSaltSize> kSalt{};
  (void)crypto::HashPassword(PasswordBytes(password), kSalt, HashIterations());
}

// Opens no transaction of its own; ChangePassword calls it inside the one that also covered the
// check of the old password. The stored names go back to UTF-16 because StoreHash takes them in
// that form.
Status ReplacePassword(sqlite::Database& db, const StoredAccount& account, std::u16string_view password) {
  return StoreHash(db, text::Utf8ToUtf16Lossy(account.domain), text::Utf8ToUtf16Lossy(account.name), password,
                   kAccountPasswordExpired | kAccountMustChangePassword);
}

}  // namespace accounts

void SetPasswordHashIterationsForTesting(std::uint32_t iterations) { g_iterations_for_testing = iterations; }

Status AddAccount(const Account& account, std::u16string_view password) {
  if (!ValidAccount(account)) return kErrorInvalidParameter;
  // Hashing is slow by design, so it is done before WriteAccounts takes the write transaction and
  // doesn't keep other writers waiting.
  auto stored = NewHash(password);
  if (!stored) return stored.error();
  return WriteAccounts([&](sqlite::Database& db) -> Status {
    auto exists = Statement::Prepare(db, "SELECT 1 FROM accounts WHERE (domain = ?1 AND name = ?2) OR upn = ?3");
    if (!exists) return exists.error();
    exists->Bind(1, Utf8(account.domain)).Bind(2, Utf8(account.name));
    // An empty UPN is bound as NULL. In SQL `upn = NULL` is not true for any row, so accounts
    // without a UPN don't clash with each other, while a UPN that is already in use gives
    // kErrorUserExists even under another domain and name.
    if (account.upn.empty()) exists->BindNull(3); else exists->Bind(3, Utf8(account.upn));
    auto row = exists->Step();
    if (!row) return row.error();
    if (*row) return kErrorUserExists;
    auto insert = Statement::Prepare(db, "INSERT INTO accounts(domain, name, upn, salt, hash, iterations, flags) "
                                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!insert) return insert.error();
    insert->Bind(1, Utf8(account.domain)).Bind(2, Utf8(account.name));
    if (account.upn.empty()) insert->BindNull(3); else insert->Bind(3, Utf8(account.upn));
    insert->BindBlob(4, stored->salt).BindBlob(5, stored->hash).Bind(6, stored->iterations).Bind(7, account.flags);
    if (Status status = insert->Run(); !status) return status;
    // Runs in the same transaction as the insert, so if it fails the new account row is not
    // committed either.
    return accounts::GiveIdentity(db, Utf8(account.domain), Utf8(account.name));
  });
}

// Passes 0 as the flags to clear, so unlike ReplacePassword it leaves the expired and must-change
// flags as they are.
Status SetAccountPassword(std::u16string_view domain, std::u16string_view name, std::u16string_view password) {
  return WriteAccounts([&](sqlite::Database& db) { return StoreHash(db, domain, name, password, 0); });
}

// Replaces the whole flag set instead of adding to it: a caller who wants to keep a bit must pass
// it again.
Status SetAccountFlags(std::u16string_view domain, std::u16string_view name, std::uint32_t flags) {
  if ((flags & ~kAllAccountFlags) != 0) return kErrorInvalidParameter;
  return WriteAccounts([&](sqlite::Database& db) {
    return UpdateAccount(db, "UPDATE accounts SET flags = ?3 WHERE domain = ?1 AND name = ?2", domain, name,
                         [&](Statement& s) { s.Bind(3, flags); });
  });
}

Status RemoveAccount(std::u16string_view domain, std::u16string_view name) {
  return WriteAccounts([&](sqlite::Database& db) -> Status {
    // The DELETE goes through UpdateAccount for its row check, so removing an unknown account
    // gives kErrorUserNotFound and ForgetIdentity isn't reached. There is nothing to bind beyond
    // the key, hence the empty callback.
    if (Status status = UpdateAccount(db, "DELETE FROM accounts WHERE domain = ?1 AND name = ?2", domain, name,
                                      [](Statement&) {});
        !status) {
      return status;
    }
    return accounts::ForgetIdentity(db, Utf8(domain), Utf8(name));
  });
}

// Connects directly and not through WriteAccounts, so listing doesn't need the right to write
// machine settings. An error on a later row drops the rows already read: the caller gets the full
// list or an error.
Result<std::vector<Account>> ListAccounts() {
  using Answer = Result<std::vector<Account>>;
  auto db = ConnectAccountDatabase(AccountDatabasePath());
  if (!db) return Answer::Error(db.error());
  auto statement = Statement::Prepare(**db, "SELECT domain, name, upn, flags FROM accounts ORDER BY domain, name");
  if (!statement) return Answer::Error(statement.error());
  std::vector<Account> accounts;
  for (;;) {
    auto row = statement->Step();
    if (!row) return Answer::Error(row.error());
    if (!*row) return accounts;
    accounts.push_back(Account{text::Utf8ToUtf16Lossy(statement->Text(0)), text::Utf8ToUtf16Lossy(statement->Text(1)),
                               text::Utf8ToUtf16Lossy(statement->Text(2)),
                               static_cast<std::uint32_t>(statement->Int(3))});
  }
}

}  // namespace torven::platform
