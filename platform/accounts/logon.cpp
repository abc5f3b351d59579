// LogonUserW and the password change: the name forms a caller may give,
// the checks in the order Windows reports them, and the counted tokens.
#include <unistd.h>

#include "platform/accounts.h"
#include "platform/accounts/account_database.h"
#include "platform/accounts/account_store.h"
#include "platform/accounts/domains.h"
#include "platform/registry.h"
#include "platform/sqlite/statement.h"
#include "platform/sqlite/transaction.h"
#include "platform/text.h"

namespace torven::platform {

// Opens and closes the store's token rows for LogonToken.
class LogonTokenIssuer {
 public:
  // Must run inside the caller's transaction: the id it puts in the token stands for a lasting row
  // only once that transaction commits. If the insert fails, the token is left untouched.
  static Status Issue(sqlite::Database& db, const std::string& path, const accounts::StoredAccount& account,
                      LogonToken* token) {
    auto insert = sqlite::Statement::Prepare(db, "INSERT INTO tokens(domain, name, pid) VALUES(?1, ?2, ?3)");
    if (!insert) return insert.error();
    insert->Bind(1, account.domain).Bind(2, account.name).Bind(3, static_cast<std::int64_t>(::getpid()));
    if (Status status = insert->Run(); !status) return status;
    // Gives back a row the token may already hold, which would otherwise stay in the table once
    // its id is overwritten. The id read next comes from `db`, the connection that did the insert,
    // and Release works on its own connection, so it cannot disturb that value.
    token->Close();
    token->id_ = db.LastInsertId();
    token->database_ = path;
    return {};
  }

  // Opens its own connection from the path, because a token can outlive the connection it was
  // issued on. There is no way to report an error from here: if connecting or deleting fails, the
  // row stays and OpenLogonTokenCount still counts it.
  static void Release(std::int64_t id, const std::string& path) {
    auto db = accounts::ConnectAccountDatabase(path);
    if (!db) return;
    auto remove = sqlite::Statement::Prepare(**db, "DELETE FROM tokens WHERE id = ?1");
    if (remove) (void)remove->Bind(1, id).Run();
  }
};

// Sets the source's id to 0, so exactly one token owns the row and it isn't released twice.
LogonToken::LogonToken(LogonToken&& other) noexcept
    : id_(std::exchange(other.id_, 0)), database_(std::move(other.database_)) {}

LogonToken& LogonToken::operator=(LogonToken&& other) noexcept {
  // Without this test, assigning a token to itself would close it and delete its own row. For two
  // different tokens, the row held here is released before the other's is taken over.
  if (this != &other) {
    Close();
    id_ = std::exchange(other.id_, 0);
    database_ = std::move(other.database_);
  }
  return *this;
}

// An id of 0 means the token holds nothing. The id is zeroed before the release, so calling Close
// again does nothing.
void LogonToken::Close() {
  if (id_ != 0) LogonTokenIssuer::Release(std::exchange(id_, 0), database_);
}

namespace {

using accounts::AccountQuery;
using accounts::StoredAccount;
using sqlite::Statement;
using sqlite::Transaction;

// `size` goes in as the buffer's capacity with the terminator and comes back as the length without
// it. A failure yields an empty name instead of an error, and the lookup goes on with that.
std::u16string ComputerName() {
  char16_t buffer[kMaxComputerNameLength + 1] = {};
  std::uint32_t size = kMaxComputerNameLength + 1;
  return GetComputerNameW(buffer, &size) == kSuccess ? std::u16string(buffer, size) : std::u16string();
}

// Where to look for the account a caller named, in order; `unreachable`
// when the domain named does not answer.
struct Lookup {
  // The order decides: FindFirst takes the first query that finds an account.
  std::vector<AccountQuery> queries;
  bool unreachable = false;
};

// A domain that ResolveDomain doesn't know adds no query, so the logon ends as an unknown account
// and not with an error of its own. The unreachable mark is only ever raised, so a later reachable
// domain doesn't hide it.
void AddDomainQuery(Lookup& lookup, std::u16string_view domain, std::u16string_view name,
                    std::u16string_view computer_name) {
  if (auto resolved = accounts::ResolveDomain(domain, computer_name)) {
    lookup.unreachable = lookup.unreachable || resolved->unreachable;
    lookup.queries.push_back(AccountQuery{resolved->stored_name, std::u16string(name), false});
  }
}

// A domain passed separately wins, and the user name is then taken whole, without looking for a
// backslash or an @. Otherwise "CORP\ann" means ann in CORP. "ann@corp" is first tried as a
// complete UPN, then as ann in the domain corp. A bare "ann" is tried among the local accounts,
// then in the primary domain if there is one.
Lookup LookupFor(std::u16string_view user, std::u16string_view domain) {
  const std::u16string computer_name = ComputerName();
  Lookup lookup;
  if (!domain.empty()) {
    AddDomainQuery(lookup, domain, user, computer_name);
  } else if (const auto slash = user.find(u'\\'); slash != std::u16string_view::npos) {
    AddDomainQuery(lookup, user.substr(0, slash), user.substr(slash + 1), computer_name);
  } else if (const auto at = user.rfind(u'@'); at != std::u16string_view::npos) {
    lookup.queries.push_back(AccountQuery{u"", std::u16string(user), true});
    AddDomainQuery(lookup, user.substr(at + 1), user.substr(0, at), computer_name);
  } else {
    lookup.queries.push_back(AccountQuery{std::u16string(kLocalAccountDomain), std::u16string(user), false});
    if (auto primary = QueryPrimaryDomain()) AddDomainQuery(lookup, primary->name, user, computer_name);
  }
  return lookup;
}

// Stops at the first error as well as at the first account found. Later queries are not tried once
// an account exists, even if its password turns out wrong: a local "ann" hides the primary
// domain's "ann" for a bare name.
Result<std::optional<StoredAccount>> FindFirst(sqlite::Database& db, const Lookup& lookup) {
  for (const AccountQuery& query : lookup.queries) {
    auto found = accounts::FindAccount(db, query);
    if (!found || *found) return found;
  }
  return std::optional<StoredAccount>();
}

// The first attempt inserts the row with 1 and later ones add 1 to it, so the counter needs no
// setup. It becomes lasting only with the caller's commit.
Status CountAttempt(sqlite::Database& db) {
  return db.Execute("INSERT INTO counters(name, value) VALUES('logon_attempts', 1) "
                    "ON CONFLICT(name) DO UPDATE SET value = value + 1");
}

bool KnownLogonType(std::uint32_t type) {
  return type == LOGON32_LOGON_INTERACTIVE || type == LOGON32_LOGON_NETWORK || type == LOGON32_LOGON_BATCH ||
         type == LOGON32_LOGON_SERVICE || type == LOGON32_LOGON_UNLOCK;
}

// What the account's state refuses, once its password is right.
Win32Error StateRefusal(std::uint32_t flags, std::uint32_t logon_type) {
  // The order sets which refusal is reported when several flags are set: an account both disabled
  // and expired answers kErrorAccountDisabled.
  if ((flags & kAccountDisabled) != 0) return kErrorAccountDisabled;
  if ((flags & kAccountPasswordExpired) != 0) return kErrorPasswordExpired;
  if ((flags & kAccountMustChangePassword) != 0) return kErrorPasswordMustChange;
  const bool interactive = logon_type == LOGON32_LOGON_INTERACTIVE || logon_type == LOGON32_LOGON_UNLOCK;
  // Applies to interactive and unlock logons only; the same account can still log on as network,
  // batch or service.
  if (interactive && (flags & kAccountNoInteractiveLogon) != 0) return kErrorLogonTypeNotGranted;
  return kSuccess;
}

// The account a caller named, with its password checked: 1326 when there
// is none or the password is wrong, 1311 for an unreachable domain.
// `check_locked`: a locked-out account answers 1909 before its password.
Result<StoredAccount> Authenticate(sqlite::Database& db, std::u16string_view user, std::u16string_view domain,
                                   std::u16string_view password, bool check_locked) {
  const Lookup lookup = LookupFor(user, domain);
  // Answered before the store is searched, so the result is the same whether or not the account
  // exists there.
  if (lookup.unreachable) return Result<StoredAccount>::Error(kErrorNoLogonServers);
  auto found = FindFirst(db, lookup);
  if (!found) return Result<StoredAccount>::Error(found.error());
  if (!*found) {
    // No stored hash exists to compare with, so the same kind of work is spent before giving the
    // same error as for a wrong password.
    accounts::SpendHashTime(password);
    return Result<StoredAccount>::Error(kErrorLogonFailure);
  }
  if (check_locked && ((*found)->flags & kAccountLockedOut) != 0) {
    return Result<StoredAccount>::Error(kErrorAccountLockedOut);
  }
  if (!accounts::PasswordMatches(**found, password)) return Result<StoredAccount>::Error(kErrorLogonFailure);
  return std::move(**found);
}

// Reads the first column of the first row. No row counts as 0, which is what LogonAttemptCount
// gives before the first logon has created its counter.
template <class T>
Result<T> ReadCounter(const char* sql) {
  auto db = accounts::ConnectAccountDatabase(accounts::AccountDatabasePath());
  if (!db) return Result<T>::Error(db.error());
  auto statement = Statement::Prepare(**db, sql);
  if (!statement) return Result<T>::Error(statement.error());
  auto row = statement->Step();
  if (!row) return Result<T>::Error(row.error());
  return *row ? static_cast<T>(statement->Int(0)) : T{0};
}

}  // namespace

Win32Error LogonUserW(const char16_t* user, const char16_t* domain, const char16_t* password, std::uint32_t logon_type,
                      std::uint32_t provider, LogonToken* token) {
  return LogonUserAndNameW(user, domain, password, logon_type, provider, token, nullptr);
}

// The password is checked first, then one write transaction records the attempt and, on success,
// the token row. Refused logons commit too, so that they are counted. A null domain is treated as
// an empty one, which leaves the domain to be read from the user name.
Win32Error LogonUserAndNameW(const char16_t* user, const char16_t* domain, const char16_t* password,
                             std::uint32_t logon_type, std::uint32_t provider, LogonToken* token, Account* who) {
  if (user == nullptr || password == nullptr || token == nullptr || !KnownLogonType(logon_type) ||
      provider != LOGON32_PROVIDER_DEFAULT) {
    return kErrorInvalidParameter;
  }
  // Whatever the token held is released before the logon is tried, so a failed logon leaves it
  // empty. Invalid parameters return earlier and leave it as it was.
  token->Close();
  const std::string path = accounts::AccountDatabasePath();
  auto db = accounts::ConnectAccountDatabase(path);
  if (!db) return db.error();
  // Runs before the write transaction begins, so the slow hashing doesn't block other writers. The
  // result is only looked at after the attempt has been counted.
  auto account = Authenticate(**db, user, domain == nullptr ? u"" : domain, password, true);
  auto transaction = Transaction::Begin(**db, Transaction::Kind::kWrite);
  if (!transaction) return transaction.error();
  if (Status status = CountAttempt(**db); !status) return status.error();
  // Leaving without a commit would lose the count. If the commit fails, kErrorInternal takes the
  // place of the logon's own error.
  if (!account) return transaction->Commit().ok() ? account.error() : kErrorInternal;
  if (const Win32Error refusal = StateRefusal(account->flags, logon_type); refusal != kSuccess) {
    return transaction->Commit().ok() ? refusal : kErrorInternal;
  }
  // The row is issued to a local token and moved to the caller's only after the commit, so the
  // caller never receives an id that was not stored.
  LogonToken issued;
  if (Status status = LogonTokenIssuer::Issue(**db, path, *account, &issued); !status) return status.error();
  if (Status status = transaction->Commit(); !status) {
    issued = LogonToken();  // nothing was stored: forget it without a delete
    return status.error();
  }
  *token = std::move(issued);
  // Reports the names as stored, which can differ from what was typed, for example after a logon
  // by UPN. The upn field is not filled.
  if (who != nullptr) {
    who->domain = text::Utf8ToUtf16Lossy(account->domain);
    who->name = text::Utf8ToUtf16Lossy(account->name);
    who->flags = account->flags;
  }
  return kSuccess;
}

Win32Error ChangePassword(const char16_t* domain, const char16_t* user, const char16_t* old_password,
                          const char16_t* new_password) {
  if (user == nullptr || old_password == nullptr || new_password == nullptr) return kErrorInvalidParameter;
  if (!registry::MayWriteMachineHive()) return kErrorAccessDenied;
  auto db = accounts::ConnectAccountDatabase(accounts::AccountDatabasePath());
  if (!db) return db.error();
  // The write transaction starts before the old password is checked, so no other writer can change
  // the account between the check and the update.
  auto transaction = Transaction::Begin(**db, Transaction::Kind::kWrite);
  if (!transaction) return transaction.error();
  // StateRefusal is not asked here: an account whose password has expired or must be changed has
  // to get through, since ReplacePassword is what clears those flags.
  auto account = Authenticate(**db, user, domain == nullptr ? u"" : domain, old_password, false);
  if (!account) {
    if (account.error() == kErrorLogonFailure) {
      // Unknown name or wrong old password: tell them apart as NetUserChangePassword does.
      auto found = FindFirst(**db, LookupFor(user, domain == nullptr ? u"" : domain));
      // Authenticate gives one error for both cases, so the lookup is repeated without a password:
      // an account found means that the old password was wrong.
      return found && *found ? kErrorInvalidPassword : kErrorUserNotFound;
    }
    return account.error();
  }
  if (Status status = accounts::ReplacePassword(**db, *account, new_password); !status) return status.error();
  return transaction->Commit().error();
}

// Each issued token has one row until it is closed, so this counts open tokens. The pid is not
// filtered on, so tokens of other processes are included.
Result<std::uint32_t> OpenLogonTokenCount() {
  return ReadCounter<std::uint32_t>("SELECT count(*) FROM tokens");
}

// Covers refused logons as well as successful ones, but not password changes, which don't go
// through CountAttempt.
Result<std::uint64_t> LogonAttemptCount() {
  return ReadCounter<std::uint64_t>("SELECT value FROM counters WHERE name = 'logon_attempts'");
}

}  // namespace torven::platform
