// Inside the accounts service: the accounts database under the machine root.
//
//   accounts(domain, name, upn, salt, hash, iterations, flags)
//   tokens(id, domain, name, pid)      logon tokens not yet closed
//   counters(name, value)              "logon_attempts", "next_rid", "restart_requests"
//   machine(name, value)               "sid": the machine SID, made once
//   account_rids(domain, name, rid)    every account's RID, never reused
//   group_members(group_domain, group_name, member_domain, member_name)
//                                      direct members: local groups under
//                                      "BUILTIN", global groups under their
//                                      domain's name
//
// A store made before SIDs gets the machine SID and its accounts' RIDs
// (and default groups) when it is first opened.
//
// Texts are stored as UTF-8 and compared without regard to ASCII case, as
// Windows compares account and domain names.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/sqlite/database.h"

namespace torven::platform::accounts {

// The groups the store keeps.
inline constexpr char kBuiltinGroupDomain[] = "BUILTIN";
inline constexpr char kAdministratorsGroup[] = "Administrators";
inline constexpr char kUsersGroup[] = "Users";
inline constexpr char kDomainAdminsGroup[] = "Domain Admins";
inline constexpr char kDomainUsersGroup[] = "Domain Users";

// Gives a new account (UTF-8 names as stored) the next RID and makes it a
// member of its default group: Users for a local account, its domain's
// Domain Users otherwise.
Status GiveIdentity(sqlite::Database& db, std::string_view domain, std::string_view name);

// Forgets a removed account's RID and memberships.
Status ForgetIdentity(sqlite::Database& db, std::string_view domain, std::string_view name);

// The file of this machine's accounts database, made private (0600 in a
// 0700 folder) when it is created.
std::string AccountDatabasePath();

// This thread's connection to the database at `path`.
Result<std::shared_ptr<sqlite::Database>> ConnectAccountDatabase(const std::string& path);

}  // namespace torven::platform::accounts
