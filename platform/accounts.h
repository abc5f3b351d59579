// The machine's accounts: its computer name, its primary domain and the
// domains it trusts, the user accounts of each, and the logon that checks a
// password against them (LogonUserW), as the system's code expects of
// Windows.
//
// Names and trusts are machine state in the registry (machine hive),
// written by the installer stand-in, trvaccounts or tests:
//
//   SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName
//       "ComputerName" REG_SZ; missing: the host's name. Reported in upper
//       case and cut to 15 characters, as NetBIOS names are.
//   SYSTEM\CurrentControlSet\Services\Netlogon\DomainTrusts\<any name>
//       one subkey per trust, in the order of their names: "NetbiosDomainName"
//       and "DnsDomainName" REG_SZ (either may be missing), "Flags" REG_DWORD.
//       No subkey: a stand-alone machine, which answers 1355.
//   SYSTEM\CurrentControlSet\Services\Netlogon\PrimaryDomain
//       "Name", "DnsDomainName" and "Sid" REG_SZ; missing or without a
//       name: the machine belongs to no domain (a workgroup).
//   On a trust's subkey or the primary domain's key, "Unreachable"
//       REG_DWORD not 0 makes every logon to that domain answer 1311, as
//       when no domain controller answers.
//
// The accounts themselves (name, user principal name, salted slow hash of
// the password, state flags) and the logon tokens held open are in a
// database of their own under the machine root ("accounts"), private to its
// owner (root): password hashes are never readable by other users. Only a
// process that may write machine settings (registry::MayWriteMachineHive)
// changes accounts.
//
// Every account has a SID: the computer's own accounts under the machine
// SID (made once from the CSPRNG and kept in the account store), a domain's
// under its domain's SID (the primary domain's stored "Sid"; for a trust, or
// a domain stored without one, a SID derived from the machine SID and the
// domain's name), each with the RID the store gave it. The store also keeps
// the members of the local groups (BUILTIN\Administrators, BUILTIN\Users)
// and of each domain's global groups ("Domain Admins" RID 512, "Domain
// Users" 513). A new account joins Users, or its domain's Domain Users.
// The running account is the logon of the process's session
// (lsa::QueryLogonSession(CurrentSessionId())). All of these read the
// private store: a process that is not root gets 5 from them (well-known
// SIDs excepted), and finds no logon in its session (1245).
//
// Tests can make the name and trust calls fail without touching the state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/security.h"

namespace torven::platform {

inline constexpr std::uint32_t kMaxComputerNameLength = 15;
inline constexpr Win32Error kErrorBufferOverflow = 111;
inline constexpr Win32Error kErrorNoSuchDomain = 1355;

// The computer name into `buffer`. In: *size is its capacity in characters;
// out: the name's length without the terminator. A buffer too short gives
// 111 and *size the capacity needed (with the terminator); 87 for null
// arguments.
TORVEN_PLATFORM_API Win32Error GetComputerNameW(char16_t* buffer, std::uint32_t* size);

struct DomainTrust {
  std::optional<std::u16string> netbios_name;
  std::optional<std::u16string> dns_name;
  std::uint32_t flags = 0;
};

// The trusts of `server` (null or empty: this computer; another one gives
// 1722, unreachable) that carry any of `flags`, in their stored order. 1355
// when the machine has no trusts stored; 87 for a null `trusts`.
TORVEN_PLATFORM_API Win32Error DsEnumerateDomainTrustsW(const char16_t* server, std::uint32_t flags,
                                                        std::vector<DomainTrust>* trusts);

// Adds (or replaces, by NetBIOS name) a trust of this computer; 5 unless
// this process may write machine settings.
TORVEN_PLATFORM_API Status AddDomainTrust(const DomainTrust& trust, bool unreachable = false);

// The domain this computer belongs to, as LSA reports its primary domain.
struct PrimaryDomain {
  std::u16string name;      // NetBIOS name
  std::u16string dns_name;  // may be empty
  std::u16string sid;       // "S-1-5-21-...", may be empty
};
// The primary domain, or nullopt for a workgroup machine.
TORVEN_PLATFORM_API std::optional<PrimaryDomain> QueryPrimaryDomain();
// Joins the machine to `domain` (nullopt: leaves it); 5 unless this process
// may write machine settings.
TORVEN_PLATFORM_API Status SetPrimaryDomain(const std::optional<PrimaryDomain>& domain, bool unreachable = false);

// ---------------------------------------------------------------------------
// User accounts

// Win32 numbers the account calls report.
inline constexpr Win32Error kErrorInvalidPassword = 86;          // the old password of a change is wrong
inline constexpr Win32Error kErrorNoLogonServers = 1311;         // the account's domain does not answer
inline constexpr Win32Error kErrorLogonFailure = 1326;           // unknown user or wrong password
inline constexpr Win32Error kErrorPasswordExpired = 1330;
inline constexpr Win32Error kErrorAccountDisabled = 1331;
inline constexpr Win32Error kErrorLogonTypeNotGranted = 1385;    // the account may not log on this way
inline constexpr Win32Error kErrorPasswordMustChange = 1907;
inline constexpr Win32Error kErrorAccountLockedOut = 1909;
inline constexpr Win32Error kErrorUserNotFound = 2221;           // NERR_UserNotFound
inline constexpr Win32Error kErrorUserExists = 2224;             // NERR_UserExists

// What an account may not do; any mix.
enum AccountFlag : std::uint32_t {
  kAccountDisabled = 0x1,
  kAccountLockedOut = 0x2,
  kAccountPasswordExpired = 0x4,
  kAccountMustChangePassword = 0x8,
  kAccountNoInteractiveLogon = 0x10,  // refused for interactive and unlock logons
};
inline constexpr std::uint32_t kAllAccountFlags = 0x1F;

// The name this store gives the computer's own accounts' domain.
inline constexpr std::u16string_view kLocalAccountDomain = u".";

struct Account {
  std::u16string domain;  // kLocalAccountDomain, or a domain's NetBIOS name
  std::u16string name;
  std::u16string upn;     // user principal name ("user@dns.domain"), may be empty
  std::uint32_t flags = 0;
};

// Adds an account with `password` (hashed with a fresh salt). 2224 when the
// domain already has that name, or the UPN is taken; 87 for an empty name,
// a name with '\' or '@', a domain with '\', or flags outside
// kAllAccountFlags; 5 unless this process may write machine settings.
TORVEN_PLATFORM_API Status AddAccount(const Account& account, std::u16string_view password);
// These three: 2221 for an account the store does not hold; 5 as above.
TORVEN_PLATFORM_API Status SetAccountPassword(std::u16string_view domain, std::u16string_view name,
                                              std::u16string_view password);
TORVEN_PLATFORM_API Status SetAccountFlags(std::u16string_view domain, std::u16string_view name, std::uint32_t flags);
TORVEN_PLATFORM_API Status RemoveAccount(std::u16string_view domain, std::u16string_view name);
// Every account, by domain then name.
TORVEN_PLATFORM_API Result<std::vector<Account>> ListAccounts();

// Changes an account's password after checking its old one (the password
// change a user makes): 0, 86 for a wrong old password, 2221 for an unknown
// account (name forms as for LogonUserW), 5 as above. Clears the expired
// and must-change flags.
TORVEN_PLATFORM_API Win32Error ChangePassword(const char16_t* domain, const char16_t* user,
                                              const char16_t* old_password, const char16_t* new_password);

// ---------------------------------------------------------------------------
// Logon

enum : std::uint32_t {
  LOGON32_LOGON_INTERACTIVE = 2,
  LOGON32_LOGON_NETWORK = 3,
  LOGON32_LOGON_BATCH = 4,
  LOGON32_LOGON_SERVICE = 5,
  LOGON32_LOGON_UNLOCK = 7,
  LOGON32_PROVIDER_DEFAULT = 0,
};

// The token of a successful logon. The store counts the tokens held open
// (OpenLogonTokenCount) until each is closed, by Close() or its destructor.
class TORVEN_PLATFORM_API LogonToken {
 public:
  LogonToken() = default;
  ~LogonToken() { Close(); }
  LogonToken(LogonToken&& other) noexcept;
  LogonToken& operator=(LogonToken&& other) noexcept;
  LogonToken(const LogonToken&) = delete;
  LogonToken& operator=(const LogonToken&) = delete;

  bool valid() const { return id_ != 0; }
  // CloseHandle: the token no longer counts as open.
  void Close();

 private:
  friend class LogonTokenIssuer;
  std::int64_t id_ = 0;
  std::string database_;  // the store that counts it, even if TORVEN_ROOT changes
};

// Checks `password` for `user` of `domain` by a logon of `logon_type`, and
// gives its token in *token. The account is found by these name forms:
//   domain "." or the computer name    the computer's own accounts;
//   domain the primary domain's or a   that domain's accounts, by NetBIOS or
//     trust's name                     DNS name;
//   domain null or empty               "user@suffix" as a user principal
//                                      name, "DOMAIN\user" as above, else a
//                                      local account, then one of the
//                                      primary domain.
// Results: 0; 1326 for an unknown user, domain or a wrong password; 1909
// locked out (whatever the password); then, for the right password, 1331
// disabled, 1330 expired, 1907 must change, 1385 no interactive logon for
// an interactive or unlock logon; 1311 when the domain is unreachable; 87
// for null arguments or an unknown logon type or provider; 5 when the store
// cannot be read (it is root's alone).
TORVEN_PLATFORM_API Win32Error LogonUserW(const char16_t* user, const char16_t* domain, const char16_t* password,
                                          std::uint32_t logon_type, std::uint32_t provider, LogonToken* token);

// LogonUserW that also names the account logged on in *who (may be null):
// its domain as the store names it (kLocalAccountDomain for a local one)
// and its name, so that two name forms of one account compare equal.
TORVEN_PLATFORM_API Win32Error LogonUserAndNameW(const char16_t* user, const char16_t* domain,
                                                 const char16_t* password, std::uint32_t logon_type,
                                                 std::uint32_t provider, LogonToken* token, Account* who);

// The logon tokens of this machine's store not yet closed, in any process.
TORVEN_PLATFORM_API Result<std::uint32_t> OpenLogonTokenCount();
// How many times LogonUserW has checked a password of this machine's store
// (the count an audit log would show), in any process.
TORVEN_PLATFORM_API Result<std::uint64_t> LogonAttemptCount();

// Hashes new passwords with `iterations` rounds (0: the normal count), so
// tests under the sanitizers stay quick; stored hashes keep their own count.
TORVEN_PLATFORM_API void SetPasswordHashIterationsForTesting(std::uint32_t iterations);

// ---------------------------------------------------------------------------
// Names, SIDs and groups

inline constexpr Win32Error kErrorInvalidLevel = 124;
inline constexpr Win32Error kErrorRpcServerUnavailable = 1722;
inline constexpr Win32Error kErrorMemberNotInAlias = 1377;
inline constexpr Win32Error kErrorMemberInAlias = 1378;
inline constexpr Win32Error kErrorGroupNotFound = 2220;     // NERR_GroupNotFound
inline constexpr Win32Error kErrorUserInGroup = 2236;       // NERR_UserInGroup
inline constexpr Win32Error kErrorUserNotInGroup = 2237;    // NERR_UserNotInGroup
inline constexpr Win32Error kErrorInvalidComputer = 2351;   // NERR_InvalidComputer

inline constexpr std::uint32_t kNameSamCompatible = 2, kNameUserPrincipal = 8;
// GetUserNameExW for the running account: "DOMAIN\user" (a local account:
// the computer name) or its UPN. *size in: capacity in characters; a null or
// short buffer gives 234 (ERROR_MORE_DATA) and *size the need with the
// terminator; out: length without it. 1332 for an account without UPN,
// 1245 without a logon in the session, 87 for another format or null size.
TORVEN_PLATFORM_API Win32Error GetUserNameExW(std::uint32_t format, char16_t* buffer, std::uint32_t* size);
// LookupAccountNameW: "DOMAIN\name", "name" (well-known and built-in names,
// local accounts, then the primary domain's accounts and groups),
// "BUILTIN\Administrators", "Administrators", "DOMAIN\Domain Admins", a
// domain's or the computer's own name (kDomain). *domain: the computer name
// for a local account, "BUILTIN", a domain's NetBIOS name, empty for
// Everyone. `system` null or empty: this computer (else 1722). 1332 when
// unknown; 87 for a null name, sid or use (domain may be null).
TORVEN_PLATFORM_API Win32Error LookupAccountNameW(const char16_t* system, const char16_t* name, Sid* sid,
                                                  std::u16string* domain, SidNameUse* use);
// LookupAccountSidW: the other way, with the same names; 1332 when unknown.
TORVEN_PLATFORM_API Win32Error LookupAccountSidW(const char16_t* system, const Sid& sid, std::u16string* name,
                                                 std::u16string* domain, SidNameUse* use);
struct WkstaUserInfo1 {
  std::u16string user_name, logon_domain, other_domains, logon_server;
};
// NetWkstaUserGetInfo level 1 (124 for another level; 1245 without a logon):
// logon_domain is the computer name for a local account; logon_server the
// computer ("\\NAME") for a local account, else the domain's controller.
TORVEN_PLATFORM_API Win32Error NetWkstaUserGetInfo(const char16_t* reserved, std::uint32_t level, WkstaUserInfo1* info);
// NetUserGetLocalGroups level 0 on `server` (null/empty: this computer),
// user "DOMAIN\name" or "name": the local groups that hold it directly.
// 2221 unknown user, 124 level, 2351 another server.
TORVEN_PLATFORM_API Win32Error NetUserGetLocalGroups(const char16_t* server, const char16_t* user, std::uint32_t level,
                                                     std::uint32_t flags, std::vector<std::u16string>* groups);
// NetUserGetGroups level 0 on a domain controller named by DsGetDcNameW (or
// this computer, null/empty, whose own accounts are in no global group):
// the global groups of that domain holding `user` ("name" or
// "DOMAIN\name" of that domain). 2221 unknown user, 124 level, 2351 a
// server that is no controller of a domain the machine knows, 1722 one of
// an unreachable domain.
TORVEN_PLATFORM_API Win32Error NetUserGetGroups(const char16_t* server, const char16_t* user, std::uint32_t level,
                                                std::vector<std::u16string>* groups);
inline constexpr std::uint32_t kDsPdcRequired = 0x00000080;
struct DomainControllerInfo {
  std::u16string controller_name;  // "\\NAME"
  std::u16string domain_name, forest_name;
};
// DsGetDcNameW for a domain the machine knows (primary or trusted, by
// NetBIOS or DNS name; null or empty: the primary domain): 1355 for an
// unknown or unreachable domain or a workgroup machine. The controller is
// named after the domain: "\\<NetBIOS name>-DC". `computer` null or empty
// (else 1722).
TORVEN_PLATFORM_API Win32Error DsGetDcNameW(const char16_t* computer, const char16_t* domain, std::uint32_t flags,
                                            DomainControllerInfo* info);
// Group membership: `group` is "Administrators", "Users" (or with
// "BUILTIN\" before them), or "DOMAIN\Domain Admins", "DOMAIN\Domain Users";
// the member an account of the store (`member_domain` "." or empty, the
// computer name, or a domain's name), of the group's domain for a global
// group. 2220 for another group, 2221 for another member, 1378/2236 when
// already a member, 1377/2237 when not; 5 unless this process may write
// machine settings.
TORVEN_PLATFORM_API Status AddGroupMember(std::u16string_view group, std::u16string_view member_domain,
                                          std::u16string_view member_name);
TORVEN_PLATFORM_API Status RemoveGroupMember(std::u16string_view group, std::u16string_view member_domain,
                                             std::u16string_view member_name);
// Tests: the next `count` calls of `call` fail with `error`.
enum class AccountCall {
  kGetUserNameEx,
  kLookupAccountName,
  kLookupAccountSid,
  kNetWkstaUserGetInfo,
  kNetUserGetLocalGroups,
  kNetUserGetGroups,
  kDsGetDcName,
};
TORVEN_PLATFORM_API void FailAccountCallForTesting(AccountCall call, int count, Win32Error error);

// The next `count` calls of GetComputerNameW fail with `error`.
TORVEN_PLATFORM_API void FailComputerNameForTesting(int count, Win32Error error);
// While set, DsEnumerateDomainTrustsW fails with this error.
TORVEN_PLATFORM_API void FailDomainTrustsForTesting(std::optional<Win32Error> error);
// The next `count` calls of DsEnumerateDomainTrustsW fail with `error`.
TORVEN_PLATFORM_API void FailDomainTrustsForTesting(int count, Win32Error error);

}  // namespace torven::platform
