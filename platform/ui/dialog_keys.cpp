// The keys a dialog's loop takes before dispatching: the accelerators of
// the dialogs a key passes on its way up, and the dialog keys.
#include <memory>

#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

bool InsideDialog(WindowHandle dialog, WindowHandle window) { return window == dialog || IsChild(dialog, window); }

std::shared_ptr<const AcceleratorTable> AcceleratorsOf(WindowHandle window) {
  std::shared_ptr<const AcceleratorTable> table;
  WindowTable::Get().Read(window, [&](const WindowRecord& record) {
    if (record.dialog) table = record.dialog->accelerators;
  });
  return table;
}

// The direct child of `dialog` that is its default push button; 0 for none.
WindowHandle DefaultButton(WindowHandle dialog) {
  for (const WindowHandle child : ChildWindows(dialog)) {
    const auto info = GetWindowInfo(child);
    if (info && text::EqualsIgnoringAsciiCase(info->class_name, kButtonClass) &&
        (info->style & kBsTypeMask) == kBsDefPushButton) {
      return child;
    }
  }
  return 0;
}

// kWmCommand `id` to the dialog as its button would give it, unless that
// button shows disabled (a hidden one is not there for the person).
void DialogCommand(WindowHandle dialog, std::uint32_t id) {
  const WindowHandle button = GetDlgItem(dialog, id);
  const auto info = GetWindowInfo(button);
  if (info && info->Visible() && !info->Enabled()) return;
  SendMessage(dialog, kWmCommand, MakeCommandWParam(id, kBnClicked), static_cast<LParam>(button));
}

}  // namespace

Status SetDialogAccelerators(WindowHandle dialog, const AcceleratorTable& table) {
  auto copy = table.empty() ? nullptr : std::make_shared<const AcceleratorTable>(table);
  bool is_dialog = false;
  WindowTable::Get().Change(dialog, [&](WindowRecord& record) {
    if (!record.dialog) return;
    is_dialog = true;
    record.dialog->accelerators = std::move(copy);
  });
  return is_dialog ? kSuccess : kErrorInvalidWindowHandle;
}

bool IsDialogMessage(WindowHandle dialog, const Message& message) {
  if (message.message != kWmKeyDown || !InsideDialog(dialog, message.window)) return false;
  switch (message.wparam) {
    case kVkEscape:
      DialogCommand(dialog, kIdCancel);
      return true;
    case kVkReturn:
      if (const WindowHandle button = DefaultButton(dialog)) {
        SendMessage(button, kBmClick, 0, 0);
      } else {
        DialogCommand(dialog, kIdOk);
      }
      return true;
    default:
      return false;
  }
}

bool TranslateDialogKeys(WindowHandle dialog, const Message& message) {
  if (!IsKeyboardMessage(message.message) || !InsideDialog(dialog, message.window)) return false;
  for (WindowHandle window = message.window; window != 0;) {
    const std::shared_ptr<const AcceleratorTable> table = AcceleratorsOf(window);
    if (table && TranslateAccelerator(window, *table, message)) return true;
    if (window == dialog) break;
    window = GetWindowInfo(window).value_or(WindowInfo{}).parent;
  }
  return IsDialogMessage(dialog, message);
}

}  // namespace torven::platform::ui
