// Inside the accounts service: reading one account and checking its
// password, for the logon and the password change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/secure_bytes.h"
#include "platform/sqlite/database.h"

namespace torven::platform::accounts {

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

// Whether `password` hashes to the account's stored hash (compared in
// constant time).
bool PasswordMatches(const StoredAccount& account, std::u16string_view password);

// Spends the time of one password check, so an unknown name answers as
// slowly as a known one.
void SpendHashTime(std::u16string_view password);

// Stores a new password and clears the expired and must-change flags.
Status ReplacePassword(sqlite::Database& db, const StoredAccount& account, std::u16string_view password);

}  // namespace torven::platform::accounts
