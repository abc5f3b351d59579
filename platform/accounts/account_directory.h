// Inside the accounts service: the SIDs of domains and accounts, and the
// running account with its groups, for the name calls and the token.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts.h"
#include "platform/result.h"
#include "platform/security.h"
#include "platform/sqlite/database.h"

namespace torven::platform::accounts {

// The injected failure of `call`'s next call, if any.
std::optional<Win32Error> InjectedFailure(AccountCall call);

// An account of the store with its SID.
struct Identity {
  std::u16string domain;  // as stored: kLocalAccountDomain or a domain's name
  std::u16string name;    // as stored
  std::u16string upn;     // may be empty
  Sid sid;
};

// The running account: the logon of this process's session, with the SIDs
// of the groups that hold it (directly, or through its primary domain's
// global groups, as a domain member nests them) and of its domain's global
// groups. 1245 without a logon, 1332 when the store no longer has it.
struct RunningAccount {
  Identity account;
  std::vector<Sid> groups;
};
Result<RunningAccount> QueryRunningAccount();

// The account `text` names ("DOMAIN\name", or "name": local first, then the
// primary domain); nullopt when none.
Result<std::optional<Identity>> FindIdentity(sqlite::Database& db, std::u16string_view text);

// The SIDs of the groups that hold `account`: its local groups and its
// domain's global groups; a domain member nests its primary domain's
// Domain Admins in Administrators and Domain Users in Users.
Result<std::vector<Sid>> GroupSids(sqlite::Database& db, const Identity& account);

// The name a domain is shown by: the computer name for the local accounts.
std::u16string DomainDisplayName(std::u16string_view stored_domain);

// The controller name DsGetDcNameW gives a domain ("\\NAME-DC").
std::u16string ControllerName(std::u16string_view stored_domain);

}  // namespace torven::platform::accounts
