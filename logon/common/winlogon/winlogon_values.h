// The Windows logon values the logon modules read (machine hive, read
// only): whether the last user's name may be shown, which name that was, and
// which GINA Winlogon has registered.
#pragma once

#include <string>

#include "platform/result.h"

namespace torven::logon {

// The policy DWORD DontDisplayLastUserName decides when it reads (== 1);
// otherwise the Winlogon text of the same name ("1", any case).
bool IsDontDisplayLastUserName();

// REG_SZ LastLoggedOnSAMUser / LastLoggedOnUser of LogonUI's key; the text
// is emptied first and holds the name only on success.
platform::Win32Error GetLastLoggedOnSAMUser(std::u16string& name);
platform::Win32Error GetLastLoggedOnUser(std::u16string& name);

// REG_SZ GinaDLL of Winlogon's key; emptied first.
platform::Win32Error GetRegisteredGinaDll(std::u16string& file_name);

// The module's string 109 filled with the three names, in this order.
std::u16string FormatLogonTarget(std::u16string_view target, std::u16string_view user, std::u16string_view registered);

}  // namespace torven::logon
