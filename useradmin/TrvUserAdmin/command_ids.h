// The main window's commands as they come in kWmCommand: each command has
// an item in the window's menu bar (menu 147), most one in the list's
// context menu (menu 148) too, and five have a toolbar button. The
// system menu's About item is command 16; the system commands 16 to 31
// all show the About box.
#pragma once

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

// The system menu's About item; kWmSysCommand's wParam with its low four
// bits left out.
inline constexpr std::uint32_t kSysCmdAbout = 0x0010;

}  // namespace torven::useradmin
