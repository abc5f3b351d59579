#include "platform/ui/system_menu.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace torven::platform::ui {

Status EnableCloseItem(WindowHandle window, std::uint32_t state) {
  if (state != kMfEnabled && state != kMfGrayed && state != kMfDisabled) return kErrorInvalidParameter;
  if (!IsWindow(window)) return kErrorInvalidWindowHandle;
  const MenuHandle menu = GetSystemMenu(window, false);
  // A window without a system menu has no Close item to change.
  if (menu != 0) (void)EnableMenuItem(menu, static_cast<std::uint32_t>(kScClose), kMfByCommand | state);
  return kSuccess;
}

std::uint32_t CloseItemState(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  const std::optional<WindowMenus> menus = MenusOf(window);
  if (!info || !menus || (info->style & kWsSysMenu) == 0) return kMfGrayed;
  if (menus->system == 0) return kMfEnabled;  // the system menu as every window starts with it
  const auto close = std::ranges::find(menus->system_items, static_cast<std::uint32_t>(kScClose), &MenuEntry::id);
  return close == menus->system_items.end() ? kMfGrayed : close->flags & (kMfGrayed | kMfDisabled);
}

}  // namespace torven::platform::ui
