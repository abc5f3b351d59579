// The running account: the logon of the process's session, and the name
// calls that tell it.
#include <algorithm>

#include "platform/accounts/account_database.h"
#include "platform/accounts/account_directory.h"
#include "platform/accounts/domains.h"
#include "platform/lsa.h"
#include "platform/session.h"

namespace torven::platform {
namespace {

// The logon's account; 1245 without a logon (or one this process may not
// read), 1332 when the store no longer holds it.
Result<accounts::Identity> RunningIdentity(sqlite::Database& db) {
  const std::optional<lsa::LogonSession> logon = lsa::QueryLogonSession(CurrentSessionId());
  if (!logon) return Result<accounts::Identity>::Error(kErrorNotLoggedOn);
  auto found = accounts::FindIdentity(db, logon->domain + u"\\" + logon->user);
  if (!found) return Result<accounts::Identity>::Error(found.error());
  if (!*found) return Result<accounts::Identity>::Error(kErrorNoneMapped);
  return std::move(**found);
}

Result<accounts::Identity> RunningIdentity() {
  // Without a logon nothing else is read: a process that may not read the
  // store still learns that it has none.
  if (!lsa::QueryLogonSession(CurrentSessionId())) return Result<accounts::Identity>::Error(kErrorNotLoggedOn);
  auto db = accounts::ConnectAccountDatabase(accounts::AccountDatabasePath());
  if (!db) return Result<accounts::Identity>::Error(db.error());
  return RunningIdentity(**db);
}

// Copies `text` into the caller's buffer as GetUserNameExW does.
Win32Error CopyName(const std::u16string& text, char16_t* buffer, std::uint32_t* size) {
  if (buffer == nullptr || *size < text.size() + 1) {
    *size = static_cast<std::uint32_t>(text.size() + 1);
    return kErrorMoreData;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  *size = static_cast<std::uint32_t>(text.size());
  return kSuccess;
}

}  // namespace

namespace accounts {

Result<RunningAccount> QueryRunningAccount() {
  if (!lsa::QueryLogonSession(CurrentSessionId())) return Result<RunningAccount>::Error(kErrorNotLoggedOn);
  auto db = ConnectAccountDatabase(AccountDatabasePath());
  if (!db) return Result<RunningAccount>::Error(db.error());
  auto identity = RunningIdentity(**db);
  if (!identity) return Result<RunningAccount>::Error(identity.error());
  auto groups = GroupSids(**db, *identity);
  if (!groups) return Result<RunningAccount>::Error(groups.error());
  return RunningAccount{std::move(*identity), std::move(*groups)};
}

}  // namespace accounts

Win32Error GetUserNameExW(std::uint32_t format, char16_t* buffer, std::uint32_t* size) {
  if (size == nullptr || (format != kNameSamCompatible && format != kNameUserPrincipal)) {
    return kErrorInvalidParameter;
  }
  if (auto failure = accounts::InjectedFailure(AccountCall::kGetUserNameEx)) return *failure;
  auto identity = RunningIdentity();
  if (!identity) return identity.error();
  if (format == kNameUserPrincipal) {
    if (identity->upn.empty()) return kErrorNoneMapped;
    return CopyName(identity->upn, buffer, size);
  }
  return CopyName(accounts::DomainDisplayName(identity->domain) + u"\\" + identity->name, buffer, size);
}

Win32Error NetWkstaUserGetInfo(const char16_t* /*reserved*/, std::uint32_t level, WkstaUserInfo1* info) {
  if (info == nullptr) return kErrorInvalidParameter;
  if (auto failure = accounts::InjectedFailure(AccountCall::kNetWkstaUserGetInfo)) return *failure;
  if (level != 1) return kErrorInvalidLevel;
  auto identity = RunningIdentity();
  if (!identity) return identity.error();
  const bool local = identity->domain == kLocalAccountDomain;
  info->user_name = identity->name;
  info->logon_domain = accounts::DomainDisplayName(identity->domain);
  info->other_domains.clear();
  info->logon_server =
      local ? u"\\\\" + accounts::StoredComputerNetBiosName() : accounts::ControllerName(identity->domain);
  return kSuccess;
}

}  // namespace torven::platform
