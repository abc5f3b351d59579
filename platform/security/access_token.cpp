// The process's token: the running account with its groups, the shutdown
// privilege, and the restart it allows.
#include <atomic>

#include "platform/accounts/account_database.h"
#include "platform/accounts/account_directory.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/sqlite/statement.h"

namespace torven::platform {
namespace {

// Enabled privileges are the process's, as a token's are shared by every
// handle to it.
std::atomic<bool> g_shutdown_enabled{false};

// Carries kSeGroupEnabled, the bit CheckTokenMembership looks for, so a group given this mask
// counts as held.
constexpr std::uint32_t kEnabledGroup = kSeGroupMandatory | kSeGroupEnabledByDefault | kSeGroupEnabled;

// Everyone comes first and is added here, whatever the account's own groups are; the account's
// groups follow in their given order.
std::vector<SidAndAttributes> TokenGroups(const std::vector<Sid>& account_groups, bool elevated) {
  std::vector<SidAndAttributes> groups{{EveryoneSid(), kEnabledGroup}};
  for (const Sid& sid : account_groups) {
    // Administrators stays in the list of a process that is not elevated, but as deny-only.
    // CheckTokenMembership then answers false for it, while an elevated process gets true.
    const bool filtered = sid == AdministratorsSid() && !elevated;
    groups.push_back({sid, filtered ? kSeGroupUseForDenyOnly : kEnabledGroup});
  }
  return groups;
}

Result<std::int64_t> ReadRestartRequests(sqlite::Database& db) {
  auto select = sqlite::Statement::Prepare(db, "SELECT value FROM counters WHERE name = 'restart_requests'");
  if (!select) return Result<std::int64_t>::Error(select.error());
  auto row = select->Step();
  if (!row) return Result<std::int64_t>::Error(row.error());
  // No row means no request has been counted, so it reads as 0. ClearRestartRequests relies on
  // this, since it deletes the row instead of storing a zero.
  return *row ? select->Int(0) : 0;
}

}  // namespace

class AccessTokenIssuer {
 public:
  static Result<AccessToken> Issue(std::uint32_t access) {
    auto running = accounts::QueryRunningAccount();
    if (!running) return Result<AccessToken>::Error(running.error());
    // Elevation is measured by whether this process may write the machine hive. It is read once
    // per token, and the same answer decides both the group filtering and AdjustPrivilege.
    const bool elevated = registry::MayWriteMachineHive();
    return AccessToken(running->account.sid, TokenGroups(running->groups, elevated), access, elevated);
  }
};

// Checks run in order: the access the token was opened with, the privilege's name, then elevation.
// Disabling needs the same rights as enabling. Success changes the process-wide flag, so
// ExitWindowsEx sees it whichever token was used.
Win32Error AccessToken::AdjustPrivilege(std::u16string_view privilege, bool enable) {
  if ((access_ & kTokenAdjustPrivileges) == 0) return kErrorAccessDenied;
  if (privilege != kShutdownPrivilege) return kErrorNoSuchPrivilege;
  if (!elevated_) return kErrorNotAllAssigned;
  g_shutdown_enabled = enable;
  return kSuccess;
}

Result<AccessToken> OpenProcessToken(std::uint32_t access) { return AccessTokenIssuer::Issue(access); }

Result<AccessToken> OpenThreadToken(std::uint32_t /*access*/, bool /*open_as_self*/) {
  return Result<AccessToken>::Error(kErrorNoToken);
}

Win32Error CheckTokenMembership(const AccessToken* token, const Sid& group, bool* is_member) {
  if (is_member == nullptr) return kErrorInvalidParameter;
  *is_member = false;
  // Declared outside the branch because `token` may point into it until the function returns.
  std::optional<AccessToken> own;
  if (token == nullptr) {
    auto opened = OpenProcessToken(kTokenQuery);
    if (!opened) return opened.error();
    own.emplace(std::move(*opened));
    token = &*own;
  }
  if (token->user() == group) {
    *is_member = true;
    return kSuccess;
  }
  for (const SidAndAttributes& held : token->groups()) {
    // The loop does not stop at a match, so if a SID is listed twice the last entry decides.
    if (held.sid == group) {
      *is_member = (held.attributes & kSeGroupEnabled) != 0 && (held.attributes & kSeGroupUseForDenyOnly) == 0;
    }
  }
  return kSuccess;
}

// Records the request in the account database by raising a counter. The first call inserts 1, the
// next makes it 2; RestartRequestCount reads it back. Only a plain kEwxReboot is accepted, with no
// other flag combined.
Win32Error ExitWindowsEx(std::uint32_t flags, std::uint32_t /*reason*/) {
  if (flags != kEwxReboot) return kErrorInvalidParameter;
  if (!g_shutdown_enabled) return kErrorPrivilegeNotHeld;
  auto db = accounts::ConnectAccountDatabase(accounts::AccountDatabasePath());
  if (!db) return db.error();
  return (*db)
      ->Execute("INSERT INTO counters(name, value) VALUES('restart_requests', 1) "
                "ON CONFLICT(name) DO UPDATE SET value = value + 1")
      .error();
}

Result<std::uint32_t> RestartRequestCount() {
  auto db = accounts::ConnectAccountDatabase(accounts::AccountDatabasePath());
  if (!db) return Result<std::uint32_t>::Error(db.error());
  auto count = ReadRestartRequests(**db);
  if (!count) return Result<std::uint32_t>::Error(count.error());
  return static_cast<std::uint32_t>(*count);
}

Status ClearRestartRequests() {
  auto db = accounts::ConnectAccountDatabase(accounts::AccountDatabasePath());
  if (!db) return db.error();
  return (*db)->Execute("DELETE FROM counters WHERE name = 'restart_requests'");
}

// Clears the privilege flag only; restart requests already counted stay in the database until
// ClearRestartRequests.
void ResetPrivilegesForTesting() { g_shutdown_enabled = false; }

}  // namespace torven::platform
