// Small pieces the administration's dialogs share: the logo a LOGO setting
// names, and reading a control's text into a wiping string.
#pragma once

#include <cstdint>

#include "common/wiping/secure_string.h"
#include "platform/ui/dialog_logo.h"
#include "platform/ui/window.h"

namespace torven::useradmin {

// Shows the picture file LOGO of the administration settings key in
// control 1084 of `dialog` through `logo` (which frees it when the dialog
// goes); a missing value or a file that is no picture leaves picture 157,
// without a message.
void ShowAdministrationLogo(platform::ui::WindowHandle dialog, platform::ui::DialogLogo& logo);

// The text of control `id` of `dialog` (empty when there is none); the
// buffer it passed through is wiped.
SecureString ReadSecureText(platform::ui::WindowHandle dialog, std::uint32_t id);

}  // namespace torven::useradmin
