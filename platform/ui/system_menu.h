// The system menu of a window with kWsSysMenu: its Close item (kScClose),
// which a dialog shows and enables or disables as its buttons allow, and
// whatever the window's owner adds (GetSystemMenu, then AppendMenu). An
// item chosen there comes to the window as kWmSysCommand with the item's
// id; for an enabled Close item a dialog turns that into kWmClose (see
// dialog.h). A disabled or greyed item cannot be chosen.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/menus.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

// GetSystemMenu(window, FALSE): the window's system menu, made (holding
// the Close item, enabled) on first ask; 0 for no window of this process
// or one without kWsSysMenu. `revert` puts back the menu of Close alone
// and gives 0, as the system does.
TORVEN_PLATFORM_API MenuHandle GetSystemMenu(WindowHandle window, bool revert);

// EnableMenuItem(GetSystemMenu(window), SC_CLOSE, MF_BYCOMMAND | state).
// 1400 for no window, 87 for a state other than the three above.
TORVEN_PLATFORM_API Status EnableCloseItem(WindowHandle window, std::uint32_t state);
// The Close item's state; kMfGrayed for no window or one without a system menu.
TORVEN_PLATFORM_API std::uint32_t CloseItemState(WindowHandle window);

}  // namespace torven::platform::ui
