// Inside the accounts service: reading one account and checking its
// password, for the logon and the password change; writing the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/accounts/account_database.h"
#include "platform/registry.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"
#include "platform/sqlite/database.h"
#include "platform/sqlite/transaction.h"
#include "platform/text.h"

namespace torven::platform::accounts {

// Texts are stored as UTF-8.
inline std::string Utf8(std::u16string_view text) { return text::Utf16ToUtf8Lossy(text); }
inline std::u16string Wide(std::string_view text) { return text::Utf8ToUtf16Lossy(text); }

struct StoredAccount {
  std::string domain;  // UTF-8, as stored
  std::string name;
  SecureBytes salt;
  SecureBytes hash;
  std::uint32_t iterations = 0;
  std::uint32_t flags = 0;
};

// An account by domain and name, or by user principal name.
struct AccountQuery {
  std::u16string domain;
  std::u16string name;  // the UPN when by_upn
  bool by_upn = false;
};

Result<std::optional<StoredAccount>> FindAccount(sqlite::Database& db, const AccountQuery& query);

// Runs `apply` in a write transaction of the accounts database, for a
// process that may write machine settings.
template <class Apply>
Status WriteAccounts(Apply apply) {
  if (!registry::MayWriteMachineHive()) return kErrorAccessDenied;
  auto db = ConnectAccountDatabase(AccountDatabasePath());
  if (!db) return db.error();
  auto transaction = sqlite::Transaction::Begin(**db, sqlite::Transaction::Kind::kWrite);
  if (!transaction) return transaction.error();
  if (Status status = apply(**db); !status) return status;
  return transaction->Commit();
}

// Whether `password` hashes to the account's stored hash (compared in
// constant time).
bool PasswordMatches(const StoredAccount& account, std::u16string_view password);

// Spends the time of one password check, so an unknown name answers as
// slowly as a known one.
void SpendHashTime(std::u16string_view password);

// Stores a new password and clears the expired and must-change flags.
Status ReplacePassword(sqlite::Database& db, const StoredAccount& account, std::u16string_view password);

}  // namespace torven::platform::accounts
