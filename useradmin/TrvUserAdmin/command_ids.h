// The main window's commands as they come in kWmCommand: each command has
// an item in the window's menu bar (menu 147), most one in the list's
// context menu (menu 148) too, and five have a toolbar button. The
// system menu's About item is command 16; the system commands 16 to 31
// all show the About box.
#pragma once

#include <array>
#include <cstdint>

namespace torven::useradmin {

// Menu bar, context menu, toolbar button.
inline constexpr std::uint32_t kCmdExit = 32777;
inline constexpr std::uint32_t kCmdExitContext = 32822;
inline constexpr std::uint32_t kCmdNewUser = 32779;
inline constexpr std::uint32_t kCmdNewUserContext = 32806;
inline constexpr std::uint32_t kButtonNewUser = 32771;
inline constexpr std::uint32_t kCmdAddFinger = 32781;
inline constexpr std::uint32_t kCmdAddFingerContext = 32808;
inline constexpr std::uint32_t kButtonAddFinger = 32772;
inline constexpr std::uint32_t kCmdChangeFinger = 32804;
inline constexpr std::uint32_t kCmdChangeFingerContext = 32810;
inline constexpr std::uint32_t kButtonChangeFinger = 32773;
inline constexpr std::uint32_t kCmdDeleteFinger = 32785;
inline constexpr std::uint32_t kCmdDeleteFingerContext = 32811;
inline constexpr std::uint32_t kButtonDeleteFinger = 32774;
inline constexpr std::uint32_t kCmdEmergencyPassword = 32788;
inline constexpr std::uint32_t kCmdEmergencyPasswordContext = 32814;
inline constexpr std::uint32_t kButtonEmergencyPassword = 32775;
inline constexpr std::uint32_t kCmdBeepOn = 32796;
inline constexpr std::uint32_t kCmdBeepOff = 32798;
inline constexpr std::uint32_t kCmdPractice = 32828;
inline constexpr std::uint32_t kCmdPracticeContext = 32826;
inline constexpr std::uint32_t kCmdVersion = 32803;

// Commands whose dialogs come with later work: their items stay greyed
// and their buttons indeterminate until then.
inline constexpr std::uint32_t kCmdLogSettings = 32790;
inline constexpr std::uint32_t kCmdLogSettingsContext = 32816;
inline constexpr std::uint32_t kCmdSwitchMethod = 32793;
inline constexpr std::uint32_t kCmdSwitchMethodContext = 32819;
inline constexpr std::uint32_t kCmdUninstallPassword = 32800;
inline constexpr std::uint32_t kCmdUninstallPasswordContext = 32824;
inline constexpr std::uint32_t kCmdViewLog = 32852;
inline constexpr std::uint32_t kCmdRemoteLogonOn = 32858;
inline constexpr std::uint32_t kCmdRemoteLogonOff = 32859;
inline constexpr std::uint32_t kCmdRemoteSensorOn = 32863;
inline constexpr std::uint32_t kCmdRemoteSensorOff = 32864;
inline constexpr std::uint32_t kCmdFilterOption = 32870;
inline constexpr std::array<std::uint32_t, 24> kPendingCommands = {
    kCmdNewUser, kCmdNewUserContext, kButtonNewUser,
    kCmdAddFinger, kCmdAddFingerContext, kButtonAddFinger,
    kCmdChangeFinger, kCmdChangeFingerContext, kButtonChangeFinger,
    kCmdEmergencyPassword, kCmdEmergencyPasswordContext, kButtonEmergencyPassword,
    kCmdLogSettings, kCmdLogSettingsContext,
    kCmdSwitchMethod, kCmdSwitchMethodContext,
    kCmdUninstallPassword, kCmdUninstallPasswordContext,
    kCmdViewLog,
    kCmdRemoteLogonOn, kCmdRemoteLogonOff,
    kCmdRemoteSensorOn, kCmdRemoteSensorOff,
    kCmdFilterOption};

// The system menu's About item; kWmSysCommand's wParam with its low four
// bits left out.
inline constexpr std::uint32_t kSysCmdAbout = 0x0010;

}  // namespace torven::useradmin
