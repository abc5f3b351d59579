// The gate's dialogs in TrvUserAdminJPN: the start-up authentication (158)
// with its two pages (159 verification, 160 identification), the emergency
// password's input (161), and the logo picture 157 they show until a LOGO
// setting names another.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/resources.h"

namespace torven::useradmin {

// Dialogs.
inline constexpr std::uint32_t kStartupAuthDialog = 158;
inline constexpr std::uint32_t kVerifyPageDialog = 159;
inline constexpr std::uint32_t kIdentifyPageDialog = 160;
inline constexpr std::uint32_t kEmergencyAuthDialog = 161;

// The gate's accelerator table: Ctrl+Alt+Q gives kEmergencyCommand, the way
// to the emergency password.
inline constexpr std::uint32_t kGateAccelerators = 164;
inline constexpr std::uint16_t kEmergencyCommand = 32853;

// The logo (a bitmap static, control 1084 of 158 and 161).
inline constexpr std::uint32_t kLogoBitmap = 157;
inline constexpr std::uint32_t kLogoControl = 1084;

// Controls of 158.
inline constexpr std::uint32_t kStartButton = 1078;
inline constexpr std::uint32_t kExitButton = 1079;
inline constexpr std::uint32_t kAuthTabs = 1080;
inline constexpr std::uint32_t kNoTabsPrompt = 1086;
// Controls of 159 (the logon-to box is kLogonToListControl, 1024).
inline constexpr std::uint32_t kUserNameEdit = 1081;
// Control of 161.
inline constexpr std::uint32_t kEmergencyPasswordEdit = 1083;

std::vector<platform::ui::DialogTemplate> GateDialogTemplates();
platform::ui::AcceleratorTable GateAccelerators();
platform::ui::Bitmap DrawLogo();

}  // namespace torven::useradmin
