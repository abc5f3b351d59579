// The process user as the system's code asks for it (GetUserNameW, the
// SID of the process token, LookupAccountSidW): the account logged on in
// the process's session (lsa::QueryLogonSession(CurrentSessionId())). A
// process whose session has no logon has no user name (1245), as a
// process without an interactive account fails those calls on Windows.
#pragma once

#include <optional>
#include <string>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/security.h"

namespace torven::platform {

// GetUserNameW: the logged-on account's name; 1245 without a logon.
TORVEN_PLATFORM_API Result<std::u16string> GetProcessUserName();

// The name and domain LookupAccountSidW gives for the process user: the
// account store's local domain "." reads as the computer name
// (GetComputerNameW), whose failure is returned. 1245 without a logon.
struct ProcessUserAccount {
  std::u16string name;
  std::u16string domain;
};
TORVEN_PLATFORM_API Result<ProcessUserAccount> GetProcessUserAccount();

// The SID of the process token: the account store's SID of the logged-on
// account, else (no logon, or a store this process may not read) the SID
// a Unix user maps to, S-1-22-1-<euid>. Never fails, so event-log entries
// always carry a user.
TORVEN_PLATFORM_API Sid GetProcessUserSid();

// Tests: the next `count` calls of GetProcessUserName and
// GetProcessUserAccount fail with `error`, and GetProcessUserSid falls
// back as without a logon.
TORVEN_PLATFORM_API void FailProcessUserForTesting(int count, Win32Error error);

}  // namespace torven::platform
