#include "modalhub/VeinModality/dialogs/timeout_dialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_placement.h"
#include "modalhub/VeinModality/dialogs/dialog_resources.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/timer.h"

namespace torven::vein {
namespace {

namespace ui = platform::ui;
using ui::LResult;
using ui::Rect;
using ui::WindowHandle;

constexpr std::uintptr_t kTimeoutTimer = 2;
constexpr LResult kNoParameters = 3;
constexpr std::array<std::uint32_t, 7> kButtons{ui::kIdOk,  ui::kIdCancel, ui::kIdYes,   ui::kIdNo,
                                                ui::kIdRetry, ui::kIdAbort, ui::kIdIgnore};

// A button set: the buttons shown, left to right, and the default for
// default-button bits 0, 1 and 2.
struct ButtonSet {
  std::vector<std::uint32_t> shown;
  std::array<std::uint32_t, 3> defaults;
};

std::optional<ButtonSet> ButtonSetOf(std::uint32_t type) {
  using namespace ui;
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

// Only the sets with a Cancel button may be closed from the system menu.
bool HasCancel(std::uint32_t type) {
  const std::uint32_t set = type & 0x0F;
  return set == 1 || set == 3 || set == 5;
}

std::uint32_t IconOf(std::uint32_t type) {
  switch (type & 0xF0) {
    case 0x10: return ui::kIdiError;
    case 0x20: return ui::kIdiQuestion;
    case 0x40: return ui::kIdiInformation;
    default: return ui::kIdiWarning;
  }
}

// The widest line and the lines' heights added up; lines end at line feeds.
ui::TextExtent MeasureMessage(std::u16string_view text) {
  ui::TextExtent extent;
  for (;;) {
    const std::size_t end = text.find(u'\n');
    const ui::TextExtent line = ui::MeasureTextLine(text.substr(0, end));
    extent.width = std::max(extent.width, line.width);
    extent.height += line.height;
    if (end == std::u16string_view::npos) return extent;
    text.remove_prefix(end + 1);
  }
}

void Resize(WindowHandle window, int grow_x, int grow_y) {
  const auto info = ui::GetWindowInfo(window);
  if (!info) return;
  (void)ui::SetWindowPos(window, 0, 0, 0, info->rect.Width() + grow_x, info->rect.Height() + grow_y,
                         ui::kSwpNoMove | ui::kSwpNoZOrder);
}

void Move(WindowHandle window, int x, int y) {
  (void)ui::SetWindowPos(window, 0, x, y, 0, 0, ui::kSwpNoSize | ui::kSwpNoZOrder);
}

// Grows the box and the text's static to the message; a taller message
// moves every button down by what the static grew.
void FitText(WindowHandle dialog, std::u16string_view text) {
  const WindowHandle label = ui::GetDlgItem(dialog, kTimeoutMessageText);
  const auto info = ui::GetWindowInfo(label);
  if (!info) return;
  const ui::TextExtent extent = MeasureMessage(text);
  const int grow_x = std::max(0, extent.width - info->rect.Width());
  const int grow_y = std::max(0, extent.height - info->rect.Height());
  if (grow_x == 0 && grow_y == 0) return;
  Resize(dialog, grow_x, grow_y);
  Resize(label, grow_x, grow_y);
  if (grow_y == 0) return;
  for (const std::uint32_t id : kButtons) {
    const WindowHandle button = ui::GetDlgItem(dialog, id);
    if (const auto place = ui::GetWindowInfo(button)) Move(button, place->rect.left, place->rect.top + grow_y);
  }
}

// Shows the set's buttons centred in the box's width, keeping their spacing
// in the resource layout, and makes the chosen one the default.
void ArrangeButtons(WindowHandle dialog, std::uint32_t type) {
  const std::optional<ButtonSet> set = ButtonSetOf(type);
  if (!set) return;
  std::vector<Rect> places;
  for (const std::uint32_t id : set->shown) places.push_back(ui::GetWindowInfo(ui::GetDlgItem(dialog, id))->rect);
  const int dialog_width = ui::GetWindowRect(dialog)->Width();
  const int span = places.back().right - places.front().left;
  const int step = places.size() > 1 ? places[1].left - places[0].left : 0;
  const int x = (dialog_width - span) / 2;
  const std::size_t default_index = (type >> 8) & 0x0F;
  const std::uint32_t default_id = set->defaults[default_index < 3 ? default_index : 0];
  for (const std::uint32_t id : kButtons) {
    const WindowHandle button = ui::GetDlgItem(dialog, id);
    const auto shown = std::find(set->shown.begin(), set->shown.end(), id);
    const bool show = shown != set->shown.end();
    if (show) Move(button, x + static_cast<int>(shown - set->shown.begin()) * step, places.front().top);
    (void)ui::ShowWindow(button, show);
    (void)ui::EnableWindow(button, show);
    const std::uint32_t style = ui::GetWindowInfo(button)->style & ~ui::kBsTypeMask;
    (void)ui::SetWindowStyle(button, style | (id == default_id ? ui::kBsDefPushButton : ui::kBsPushButton));
  }
  (void)ui::SetFocus(ui::GetDlgItem(dialog, default_id));
}

}  // namespace

LResult TimeoutDialog::DoModal(WindowHandle owner) {
  return ui::DialogBoxParam(
      VeinModalityResources(), kTimeoutDialog, owner,
      [this](WindowHandle dialog, std::uint32_t message, ui::WParam wparam, ui::LParam) {
        return Procedure(dialog, message, wparam);
      },
      0);
}

void TimeoutDialog::OnInitDialog(WindowHandle dialog) {
  if (parameters_ == nullptr) {
    (void)ui::EndDialog(dialog, kNoParameters);
    return;
  }
  const Parameters& box = *parameters_;
  (void)ui::SetWindowText(ui::GetDlgItem(dialog, kTimeoutMessageText), box.text);
  (void)ui::SetWindowText(dialog, box.caption);
  (void)ui::EnableCloseItem(dialog, HasCancel(box.type) ? ui::kMfEnabled : ui::kMfDisabled);
  (void)ui::SetControlImage(ui::GetDlgItem(dialog, kTimeoutIcon), ui::LoadSystemIcon(IconOf(box.type)));
  FitText(dialog, box.text);
  ArrangeButtons(dialog, box.type);
  CentreOnOwner(dialog);
  if (box.timeout_ms != 0 && ui::SetTimer(dialog, kTimeoutTimer, static_cast<std::uint32_t>(box.timeout_ms))) {
    timer_ = kTimeoutTimer;
  }
}

LResult TimeoutDialog::Procedure(WindowHandle dialog, std::uint32_t message, ui::WParam wparam) {
  switch (message) {
    case ui::kWmInitDialog:
      OnInitDialog(dialog);
      return 1;
    case ui::kWmCommand: {
      // Every button ends the box with its own id; Cancel also stands for
      // the Close item.
      const std::uint32_t id = ui::CommandId(wparam);
      if (ui::CommandCode(wparam) != ui::kBnClicked || id < ui::kIdOk || id > ui::kIdNo) return 0;
      (void)ui::EndDialog(dialog, id);
      return 1;
    }
    case ui::kWmTimer:
      if (wparam != timer_) return 0;
      (void)ui::EndDialog(dialog, ui::kIdCancel);
      return 1;
    case ui::kWmDestroy:
      if (timer_ != 0) (void)ui::KillTimer(dialog, timer_);
      timer_ = 0;
      return 0;
    case ui::kWmQueryEndSession:
      (void)ui::SetDialogMessageResult(dialog, 0);
      return 1;
    case ui::kWmPowerBroadcast:
      return ui::kBroadcastQueryDeny;
    default:
      return 0;
  }
}

LResult ShowTimeoutMessageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                              std::uint32_t type, std::int32_t timeout_ms) {
  const TimeoutDialog::Parameters parameters{text, caption, type, timeout_ms};
  TimeoutDialog box(&parameters);
  return box.DoModal(owner);
}

}  // namespace torven::vein
