// Message boxes: a modal dialog with an icon, a text and an OK button, run
// on the calling thread like any modal dialog (platform/ui/dialog.h). Only
// the OK-button form exists; it is the only one shown.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/export.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

// Message box types (the system's values).
inline constexpr std::uint32_t kMbOk = 0x00000000;
inline constexpr std::uint32_t kMbIconInformation = 0x00000040;

// Shows `text` under `caption`, owned by `owner` (0: the desktop), with the
// information icon when `type` asks for it, and returns kIdOk once it is
// closed (by OK or by closing it); 0 when it cannot be made.
TORVEN_PLATFORM_API LResult MessageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                                       std::uint32_t type);

}  // namespace torven::platform::ui
