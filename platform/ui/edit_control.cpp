// The edit control's procedure and its change notice.
#include "platform/ui/edit_control.h"

#include <string>

#include "platform/ui/window.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

constexpr char16_t kBackspace = 0x0008;
constexpr char16_t kDelete = 0x007F;

std::uint32_t LimitOf(const ControlState& state) {
  return state.text_limit == 0 ? kEditDefaultLimit : state.text_limit;
}

// Applies one typed character to the text; false when nothing changed.
bool Type(WindowHandle edit, char16_t typed) {
  // A line has no room for the other control characters (Enter, Escape,
  // Tab, Ctrl with a letter): they type nothing.
  if (typed != kBackspace && (typed < u' ' || typed == kDelete)) return false;
  const auto info = GetWindowInfo(edit);
  if (!info) return false;
  std::u16string text = info->text;
  std::uint32_t limit = kEditDefaultLimit;
  bool replace = false;
  WindowTable::Get().Change(edit, [&](WindowRecord& record) {
    limit = LimitOf(record.control);
    replace = std::exchange(record.control.replace_on_type, false);
  });
  if (replace) text.clear();
  if (typed == kBackspace) {
    if (!text.empty()) text.pop_back();
  } else if (text.size() < limit) {
    text.push_back(typed);
  }
  if (text == info->text) return false;
  (void)SetWindowText(edit, text);
  return true;
}

// Tells the edit's parent that its text changed.
void NotifyTextChanged(WindowHandle edit) {
  const auto info = GetWindowInfo(edit);
  if (!info || info->parent == 0) return;
  SendMessage(info->parent, kWmCommand, MakeCommandWParam(info->id, kEnChange), static_cast<LParam>(edit));
}

}  // namespace

LResult EditProcedure(WindowHandle edit, std::uint32_t message, WParam wparam, LParam lparam) {
  switch (message) {
    case kWmSetText: {
      const LResult set = DefaultWindowProcedure(edit, message, wparam, lparam);
      if (set != 0) NotifyTextChanged(edit);
      return set;
    }
    case kWmChar:
      (void)Type(edit, static_cast<char16_t>(wparam));
      return 0;
    case kEmSetSel:
      WindowTable::Get().Change(
          edit, [&](WindowRecord& record) { record.control.replace_on_type = wparam == 0 && lparam == -1; });
      return 0;
    case kEmLimitText:
      WindowTable::Get().Change(
          edit, [&](WindowRecord& record) { record.control.text_limit = static_cast<std::uint32_t>(wparam); });
      return 0;
    case kEmGetLimitText: {
      std::uint32_t limit = kEditDefaultLimit;
      WindowTable::Get().Read(edit, [&](const WindowRecord& record) { limit = LimitOf(record.control); });
      return limit;
    }
    default:
      return 0;
  }
}

}  // namespace torven::platform::ui
