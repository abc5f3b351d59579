/*
 * Turns a message-box type into button places, an icon id and text sizes for a dialog whose
 * controls already exist. FitMessageText measures the message and enlarges the box and its label;
 * ArrangeMessageBoxButtons then reads the resulting width and button places to centre the chosen
 * set. Enlarging the box after arranging would leave the group off centre. Nothing is kept here
 * between calls: each step builds on the positions and styles it finds in the dialog's windows.
 */
#include "platform/ui/message_box_layout.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"

namespace torven::platform::ui {
namespace {

constexpr std::array<std::uint32_t, 7> kButtons{kIdOk, kIdCancel, kIdYes, kIdNo, kIdRetry, kIdAbort, kIdIgnore};

// A button set: the buttons shown, left to right, and the default for
// default-button bits 0, 1 and 2.
struct ButtonSet {
  std::vector<std::uint32_t> shown;
  // A set of fewer than three buttons fills the spare slots with its first one, so bits asking for
  // a button it lacks still name a shown one.
  std::array<std::uint32_t, 3> defaults;
};

std::optional<ButtonSet> ButtonSetOf(std::uint32_t type) {
  switch (type & 0x0F) {
    case 0: return ButtonSet{{kIdOk}, {kIdOk, kIdOk, kIdOk}};
    case 1: return ButtonSet{{kIdOk, kIdCancel}, {kIdOk, kIdCancel, kIdOk}};
    case 2: return ButtonSet{{kIdAbort, kIdRetry, kIdIgnore}, {kIdAbort, kIdRetry, kIdIgnore}};
    case 3: return ButtonSet{{kIdYes, kIdNo, kIdCancel}, {kIdYes, kIdNo, kIdCancel}};
    case 4: return ButtonSet{{kIdYes, kIdNo}, {kIdYes, kIdNo, kIdYes}};
    case 5: return ButtonSet{{kIdRetry, kIdCancel}, {kIdRetry, kIdCancel, kIdRetry}};
    default: return std::nullopt;
  }
}

}  // namespace

bool MessageBoxHasCancel(std::uint32_t type) {
  const std::uint32_t set = type & 0x0F;
  return set == 1 || set == 3 || set == 5;
}

std::uint32_t MessageBoxIcon(std::uint32_t type) {
  switch (type & 0xF0) {
    case 0x10: return kIdiError;
    case 0x20: return kIdiQuestion;
    case 0x40: return kIdiInformation;
    default: return kIdiWarning;
  }
}

TextExtent MeasureMessageText(std::u16string_view text) {
  TextExtent extent;
  for (;;) {
    // On the last line `end` is npos and substr takes all that remains. A trailing line feed adds
    // one more, empty line: "a\n" measures as two.
    const std::size_t end = text.find(u'\n');
    const TextExtent line = MeasureTextLine(text.substr(0, end));
    extent.width = std::max(extent.width, line.width);
    extent.height += line.height;
    if (end == std::u16string_view::npos) return extent;
    text.remove_prefix(end + 1);
  }
}

namespace {

void Resize(WindowHandle window, int grow_x, int grow_y) {
  const auto info = GetWindowInfo(window);
  if (!info) return;
  (void)SetWindowPos(window, 0, 0, 0, info->rect.Width() + grow_x, info->rect.Height() + grow_y,
                         kSwpNoMove | kSwpNoZOrder);
}

void Move(WindowHandle window, int x, int y) {
  (void)SetWindowPos(window, 0, x, y, 0, 0, kSwpNoSize | kSwpNoZOrder);
}

}  // namespace

void FitMessageText(WindowHandle dialog, std::uint32_t text_id, std::u16string_view text) {
  const WindowHandle label = GetDlgItem(dialog, text_id);
  const auto info = GetWindowInfo(label);
  if (!info) return;
  const TextExtent extent = MeasureMessageText(text);
  // Clamped at zero so that a short text never shrinks the label or the box.
  const int grow_x = std::max(0, extent.width - info->rect.Width());
  const int grow_y = std::max(0, extent.height - info->rect.Height());
  if (grow_x == 0 && grow_y == 0) return;
  Resize(dialog, grow_x, grow_y);
  Resize(label, grow_x, grow_y);
  if (grow_y == 0) return;
  for (const std::uint32_t id : kButtons) {
    const WindowHandle button = GetDlgItem(dialog, id);
    if (const auto place = GetWindowInfo(button)) Move(button, place->rect.left, place->rect.top + grow_y);
  }
}

void ArrangeMessageBoxButtons(WindowHandle dialog, std::uint32_t type) {
  const std::optional<ButtonSet> set = ButtonSetOf(type);
  if (!set) return;
  std::vector<Rect> places;
  // The dialog must hold each shown button, since its info is read unchecked. All places are taken
  // before any button moves, so span and step reflect the template.
  for (const std::uint32_t id : set->shown) places.push_back(GetWindowInfo(GetDlgItem(dialog, id))->rect);
  const int dialog_width = GetWindowRect(dialog)->Width();
  const int span = places.back().right - places.front().left;
  const int step = places.size() > 1 ? places[1].left - places[0].left : 0;
  // OK and Cancel at 180 and 268, each 80 wide, in a box 440 wide: span 168, step 88, x 136, so OK
  // lands at 136 and Cancel at 224.
  const int x = (dialog_width - span) / 2;
  const std::size_t default_index = (type >> 8) & 0x0F;
  // 0x100 gives index 1, the second button; an index of 3 or more takes the first.
  const std::uint32_t default_id = set->defaults[default_index < 3 ? default_index : 0];
  for (const std::uint32_t id : kButtons) {
    const WindowHandle button = GetDlgItem(dialog, id);
    const auto shown = std::find(set->shown.begin(), set->shown.end(), id);
    const bool show = shown != set->shown.end();
    if (show) Move(button, x + static_cast<int>(shown - set->shown.begin()) * step, places.front().top);
    (void)ShowWindow(button, show);
    (void)EnableWindow(button, show);
    const std::uint32_t style = GetWindowInfo(button)->style & ~kBsTypeMask;
    (void)SetWindowStyle(button, style | (id == default_id ? kBsDefPushButton : kBsPushButton));
  }
  (void)SetFocus(GetDlgItem(dialog, default_id));
}

}  // namespace torven::platform::ui
