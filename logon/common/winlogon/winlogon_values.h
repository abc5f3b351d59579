// The Windows logon values the logon modules read (machine hive, read
// only): whether the last user's name may be shown, which name that was,
// which GINA Winlogon has registered, and the switches and defaults the
// classic module's dialogs follow; and the user's last shutdown choice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace torven::logon {

// Winlogon's key in the machine hive, which also holds the registered GINA.
inline constexpr std::u16string_view kWinlogonKeyPath = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

// The policy DWORD DontDisplayLastUserName decides when it reads (== 1);
// otherwise the Winlogon text of the same name ("1", any case).
bool IsDontDisplayLastUserName();

// Ctrl+Alt+Del is off when DisableCAD reads 1: the policy DWORD, else the
// Winlogon DWORD; on when neither reads as a DWORD.
bool IsCtrlAltDelDisabled();

// Shutting down from the logon dialog: never in a remote session; else the
// policy DWORD (== 1), else the Winlogon text ("1", any case); on when
// neither reads, as a workstation is by default.
bool IsShutdownWithoutLogon();

// REG_SZ DefaultUserName / DefaultDomainName of Winlogon's key; empty when
// unreadable.
std::u16string GetDefaultUserName();
std::u16string GetDefaultDomainName();

// The user's "Shutdown Setting" (HKCU Explorer key): 0 when unreadable.
std::uint32_t GetShutdownSetting();
platform::Win32Error SetShutdownSetting(std::uint32_t value);

// REG_SZ LastLoggedOnSAMUser / LastLoggedOnUser of LogonUI's key; the text
// is emptied first and holds the name only on success.
platform::Win32Error GetLastLoggedOnSAMUser(std::u16string& name);
platform::Win32Error GetLastLoggedOnUser(std::u16string& name);

// REG_SZ GinaDLL of Winlogon's key; emptied first.
platform::Win32Error GetRegisteredGinaDll(std::u16string& file_name);

// The module's string 109 filled with the three names, in this order.
std::u16string FormatLogonTarget(std::u16string_view target, std::u16string_view user, std::u16string_view registered);

}  // namespace torven::logon
