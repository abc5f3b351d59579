#include "platform/ui/message_box.h"

#include <string>

#include "platform/ui/bitmap.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box_layout.h"
#include "platform/ui/resources.h"
#include "platform/ui/system_menu.h"

namespace torven::platform::ui {
namespace {

// The text's and the icon's ids in the box, as the system's boxes use.
constexpr std::uint32_t kTextId = 0xFFFF;
constexpr std::uint32_t kIconId = 0x0014;

constexpr std::uint32_t kButtonSetMask = 0x0F;
constexpr std::uint32_t kIconMask = 0xF0;

// Buttons stand in three columns, so that the first two buttons of each
// set lie one step apart; the layout then shows the set's buttons and
// centres them.
constexpr int kButtonColumns[] = {92, 180, 268};
constexpr int kButtonWidth = 80;
constexpr int kButtonTop = 88;
constexpr int kButtonBottom = 113;

ControlTemplate Button(std::uint32_t id, std::u16string text, int column) {
  const int left = kButtonColumns[column];
  return {std::u16string(kButtonClass), std::move(text), id, kWsVisible | kWsTabStop | kBsPushButton,
          {left, kButtonTop, left + kButtonWidth, kButtonBottom}, 0};
}

DialogTemplate BoxTemplate(std::u16string_view text, std::u16string_view caption, std::uint32_t type) {
  const bool icon = (type & kIconMask) != 0;
  const int text_left = icon ? 64 : 16;
  DialogTemplate box{0,
                     std::u16string(caption),
                     kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame,
                     (type & kMbSystemModal) != 0 ? kWsExTopmost : 0u,
                     Rect{0, 0, 440, 150},
                     {}};
  if (icon) {
    box.controls.push_back({std::u16string(kStaticClass), u"", kIconId, kWsVisible | kSsIcon, {16, 16, 48, 48},
                            MessageBoxIcon(type)});
  }
  box.controls.push_back({std::u16string(kStaticClass), std::u16string(text), kTextId,
                          kWsVisible | kSsLeft | kSsNoPrefix, {text_left, 16, 424, 80}, 0});
  box.controls.push_back(Button(kIdOk, u"OK", 1));
  box.controls.push_back(Button(kIdCancel, u"キャンセル", 2));
  box.controls.push_back(Button(kIdAbort, u"中止(&A)", 0));
  box.controls.push_back(Button(kIdRetry, u"再試行(&R)", 1));
  box.controls.push_back(Button(kIdIgnore, u"無視(&I)", 2));
  box.controls.push_back(Button(kIdYes, u"はい(&Y)", 0));
  box.controls.push_back(Button(kIdNo, u"いいえ(&N)", 1));
  return box;
}

// The box's answer to a command: the button's id while it is one of the
// set's (the layout leaves only those enabled); a close (IDCANCEL) where
// the set has no Cancel button answers OK in the OK-only box and is
// ignored in the others. 0: not an answer.
LResult Answer(WindowHandle box, std::uint32_t type, std::uint32_t id) {
  if (id == kIdCancel && !MessageBoxHasCancel(type)) return (type & kButtonSetMask) == kMbOk ? kIdOk : 0;
  if (id < kIdOk || id > kIdNo) return 0;
  const auto button = GetWindowInfo(GetDlgItem(box, id));
  return button && button->Enabled() ? static_cast<LResult>(id) : 0;
}

}  // namespace

LResult MessageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption, std::uint32_t type) {
  static const ResourceSet kNoResources(ResourceSet::Contents{});
  if ((type & kButtonSetMask) > kMbRetryCancel) return 0;
  const bool closable = (type & kButtonSetMask) == kMbOk || MessageBoxHasCancel(type);
  const LResult result = DialogBoxIndirectParam(
      BoxTemplate(text, caption, type), kNoResources, owner,
      [text, type, closable](WindowHandle box, std::uint32_t message, WParam wparam, LParam) -> LResult {
        if (message == kWmInitDialog) {
          (void)EnableCloseItem(box, closable ? kMfEnabled : kMfDisabled);
          FitMessageText(box, kTextId, text);
          ArrangeMessageBoxButtons(box, type);
          return 1;
        }
        if (message != kWmCommand || CommandCode(wparam) != kBnClicked) return 0;
        if (const LResult answer = Answer(box, type, CommandId(wparam)); answer != 0) (void)EndDialog(box, answer);
        return 1;
      },
      0);
  return result == kDialogFailed ? 0 : result;
}

}  // namespace torven::platform::ui
