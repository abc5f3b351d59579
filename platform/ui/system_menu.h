// The system menu of a window with kWsSysMenu: only its Close item, which a
// dialog shows and enables or disables as its buttons allow. Choosing an
// enabled Close item comes to the window as kWmSysCommand kScClose; a
// dialog turns that into kWmClose (see dialog.h). A disabled or greyed item
// cannot be chosen.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

// EnableMenuItem's states (MF_*).
inline constexpr std::uint32_t kMfEnabled = 0x0000;
inline constexpr std::uint32_t kMfGrayed = 0x0001;
inline constexpr std::uint32_t kMfDisabled = 0x0002;

// EnableMenuItem(GetSystemMenu(window), SC_CLOSE, MF_BYCOMMAND | state).
// 1400 for no window, 87 for a state other than the three above.
TORVEN_PLATFORM_API Status EnableCloseItem(WindowHandle window, std::uint32_t state);
// The Close item's state; kMfGrayed for no window or one without a system menu.
TORVEN_PLATFORM_API std::uint32_t CloseItemState(WindowHandle window);

}  // namespace torven::platform::ui
