#include "platform/ui/system_menu.h"

#include "platform/ui/window_table.h"

namespace torven::platform::ui {

Status EnableCloseItem(WindowHandle window, std::uint32_t state) {
  if (state != kMfEnabled && state != kMfGrayed && state != kMfDisabled) return kErrorInvalidParameter;
  const bool found = WindowTable::Get().Change(window, [&](WindowRecord& record) { record.close_item = state; });
  return found ? kSuccess : kErrorInvalidWindowHandle;
}

std::uint32_t CloseItemState(WindowHandle window) {
  std::uint32_t state = kMfGrayed;
  WindowTable::Get().Read(window, [&](const WindowRecord& record) {
    if ((record.info.style & kWsSysMenu) != 0) state = record.close_item;
  });
  return state;
}

}  // namespace torven::platform::ui
