/*
 * Shows a message box that can close itself. ShowTimeoutMessageBox puts the parameters on its
 * stack and runs a TimeoutDialog over them; DoModal routes the dialog's messages to Procedure. The
 * init message fills and lays out the box and starts the timer, a button or the timer ends it, and
 * the destroy message stops the timer. timer_ links these steps: it is nonzero only while a timer
 * is running.
 */
#include "modalhub/VeinModality/dialogs/timeout_dialog.h"

#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_placement.h"
#include "modalhub/VeinModality/dialogs/dialog_resources.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box_layout.h"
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
  // Ending the dialog here skips the layout and the timer, so nothing below reads the null
  // parameters.
  if (parameters_ == nullptr) {
    (void)ui::EndDialog(dialog, kNoParameters);
    return;
  }
  const Parameters& box = *parameters_;
  (void)ui::SetWindowText(ui::GetDlgItem(dialog, kTimeoutMessageText), box.text);
  (void)ui::SetWindowText(dialog, box.caption);
  (void)ui::EnableCloseItem(dialog, ui::MessageBoxHasCancel(box.type) ? ui::kMfEnabled : ui::kMfDisabled);
  (void)ui::SetControlImage(ui::GetDlgItem(dialog, kTimeoutIcon), ui::LoadSystemIcon(ui::MessageBoxIcon(box.type)));
  // The text and buttons settle the size of the box, so centring has to come after them.
  ui::FitMessageText(dialog, kTimeoutMessageText, box.text);
  ui::ArrangeMessageBoxButtons(dialog, box.type);
  CentreOnOwner(dialog);
  // timer_ is set only if the timer really started; otherwise the box stays open until it is
  // answered.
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
      // Notifications other than clicks, and ids outside the message box buttons, are left
      // unhandled.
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
    // The answer to this message travels as the dialog's message result; the 1 returned only says
    // that it was handled.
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
  // The box keeps just a pointer to this local, which holds because DoModal returns only after the
  // box has closed.
  const TimeoutDialog::Parameters parameters{text, caption, type, timeout_ms};
  TimeoutDialog box(&parameters);
  return box.DoModal(owner);
}

}  // namespace torven::vein
