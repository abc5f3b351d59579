// The running account and administrator rights: its names, whether it
// logged on to a domain, whether this process holds administrator rights,
// and whether an account is an administrator of this computer or of its
// domain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace torven::useradmin {

inline constexpr platform::Win32Error kErrorBadArguments = 160;     // ERROR_BAD_ARGUMENTS
inline constexpr platform::Win32Error kErrorMemberNotInGroup = 1321;  // ERROR_MEMBER_NOT_IN_GROUP

// The running account's name in `format` (platform::kNameSamCompatible
// "DOMAIN\user", kNameUserPrincipal) into `name` (emptied first): 0; 8 when
// the buffer cannot be allocated; else GetUserNameExW's error (1245 without
// a logon, 1332 an account without that name).
platform::Win32Error GetCurrentUserName(std::u16string& name, std::uint32_t format);

// Splits "DOMAIN\user" at its first "\", else "user@domain" at its first
// "@": true. Without either, `user` is the whole text, `domain` empty, and
// false. (The logon modules' SplitLogonName tries "@" first: "a\b@c" parts
// differently there.)
bool SplitAccountName(std::u16string_view text, std::u16string& user, std::u16string& domain);

// Whether the running account logged on to a domain rather than to this
// computer: `is_domain` is true first, false when the logon domain is the
// computer's name (case aside). 0, or the error of the two queries.
platform::Win32Error IsDomainLogon(bool& is_domain);

// Whether this process acts with BUILTIN\Administrators (S-1-5-32-544):
// the group must be enabled and not deny-only in the thread's token, or the
// process's when the thread has none. A filtered token, which holds the
// group deny-only, does not pass; nor does a process without a token.
bool IsAdministrator();

// Whether `domain`\`user` (the bare `user` for an empty domain) is an
// administrator: 0 when the local group Administrators holds it directly;
// else 1321, or with `check_domain`: 160 for an empty domain, else its
// membership of "Domain Admins" on the domain's primary controller
// (IsDomainGroupMember), or the error of the controller's search (1355 an
// unknown or unreachable domain). The group query's error comes first.
platform::Win32Error CheckAdministratorAccount(std::u16string_view domain, std::u16string_view user,
                                               bool check_domain);

// Whether global group `group` (named exactly) of the domain whose
// controller is `server` holds `user`: 0 when it does; 1321 when not, or
// when the user is in no group; else NetUserGetGroups' error.
platform::Win32Error IsDomainGroupMember(std::u16string_view server, std::u16string_view user,
                                         std::u16string_view group);

}  // namespace torven::useradmin
