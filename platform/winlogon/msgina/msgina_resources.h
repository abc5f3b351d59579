// The system GINA's resources: its dialogs, texts and icons, and the ids
// its code and the GINAs in front of it use.
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"

namespace torven::platform::msgina {

// Dialogs and their controls.
inline constexpr std::uint32_t kWelcomeDialog = 1400;
// Logon and unlock use the same layout but different field ids, so a procedure written for one
// cannot read the other's fields by id.
inline constexpr std::uint32_t kLogonDialog = 1500;
inline constexpr std::uint32_t kLogonUser = 1502;
inline constexpr std::uint32_t kLogonPassword = 1503;
inline constexpr std::uint32_t kLogonDomain = 1504;
inline constexpr std::uint32_t kChangePasswordDialog = 1700;
inline constexpr std::uint32_t kChangeUser = 1701;
// An edit box, whereas kLogonDomain and kUnlockDomain are drop-down lists.
inline constexpr std::uint32_t kChangeDomain = 1702;
inline constexpr std::uint32_t kChangeOldPassword = 1703;
inline constexpr std::uint32_t kChangeNewPassword = 1704;
inline constexpr std::uint32_t kChangeConfirmPassword = 1705;
inline constexpr std::uint32_t kSecurityDialog = 1800;
// The ids 1801 to 1804 belong to the buttons, so they tell a procedure which choice was pressed.
inline constexpr std::uint32_t kSecurityLock = 1801;
inline constexpr std::uint32_t kSecurityLogoff = 1802;
inline constexpr std::uint32_t kSecurityShutdown = 1803;
inline constexpr std::uint32_t kSecurityChangePassword = 1804;
inline constexpr std::uint32_t kLockedDialog = 1900;
inline constexpr std::uint32_t kUnlockDialog = 1950;
inline constexpr std::uint32_t kUnlockUser = 1953;
inline constexpr std::uint32_t kUnlockPassword = 1954;
// The unlock fields do not sit at the logon fields' offsets: the user is 1500 + 2 there but 1950 +
// 3 here, and 1955 is skipped. Use the constants, not arithmetic.
inline constexpr std::uint32_t kUnlockDomain = 1956;

// The shutdown icon.
inline constexpr std::uint32_t kShutdownIcon = 22;

// Texts.
inline constexpr std::uint32_t kIdsMessageCaption = 100;
// The text starts with a space, so it can follow a computer name directly.
inline constexpr std::uint32_t kIdsThisComputer = 101;
inline constexpr std::uint32_t kIdsLogonFailure = 110;
inline constexpr std::uint32_t kIdsLockedOut = 111;
inline constexpr std::uint32_t kIdsDisabled = 112;
inline constexpr std::uint32_t kIdsNoLogonServers = 113;
inline constexpr std::uint32_t kIdsNotGranted = 114;
// The general wording, which names no reason, unlike 110 to 114.
inline constexpr std::uint32_t kIdsOtherFailure = 115;
inline constexpr std::uint32_t kIdsLockedByOther = 116;
inline constexpr std::uint32_t kIdsPasswordsDiffer = 117;
inline constexpr std::uint32_t kIdsPasswordChanged = 118;
inline constexpr std::uint32_t kIdsWrongOldPassword = 119;

// Returns the same static set on each call.
const ui::ResourceSet& Resources();

}  // namespace torven::platform::msgina
