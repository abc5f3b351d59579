/*
 * Runs two kinds of modal dialog, the animated capture guide and the timed enrolment prompt, each
 * driven by a timer and a lambda as its dialog procedure. Both record their window in the
 * SessionList while they run and keep their progress in its per-dialog frame value: the guide
 * stores the next picture there, the prompt the seconds elapsed. A guide can also be ended from
 * the capture worker through GuideLink, whose mutex settles the race between the dialog starting
 * and the worker finishing. Both run functions clear the recorded window once the modal call
 * returns.
 */
#include "veinprovider/provider/guide_dialogs.h"

#include <span>

#include "platform/host.h"
#include "platform/text.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "veinprovider/guide_ui/guide_geometry.h"
#include "veinprovider/guide_ui/guide_ids.h"
#include "veinprovider/guide_ui/guide_resources.h"
#include "veinprovider/provider/provider_settings.h"

namespace torven::veinprovider {
namespace {

namespace ui = platform::ui;
using ui::LParam;
using ui::LResult;
using ui::WindowHandle;
using ui::WParam;

constexpr std::uintptr_t kAnimationTimer = 1;
// A full turn of seven pictures takes 7 x 750 ms = 5.25 s, one of six 4.5 s.
constexpr std::uint32_t kAnimationInterval = 750;
constexpr std::uintptr_t kPromptTimer = 2;
constexpr std::uint32_t kPromptInterval = 1000;
constexpr std::int32_t kPromptSeconds = 60;

// An end-session query counts by its message alone, a power broadcast only with one of the four
// suspend or standby codes, so other power events leave the dialog open.
bool IsPowerOrSessionEnd(std::uint32_t message, WParam wparam) {
  if (message == ui::kWmQueryEndSession) return true;
  return message == ui::kWmPowerBroadcast && (wparam == ui::kPbtQuerySuspend || wparam == ui::kPbtQueryStandby ||
                                              wparam == ui::kPbtSuspend || wparam == ui::kPbtStandby);
}

// Topmost, in front, centred on the owner (or the desktop when there is
// none or the DisplayPosition setting asks for it).
void PlaceDialog(WindowHandle dialog) {
  const auto info = ui::GetWindowInfo(dialog);
  WindowHandle around = info && info->owner != 0 && ReadDisplayPosition() == 0 ? info->owner : ui::GetDesktopWindow();
  const auto outer = ui::GetWindowRect(around);
  const auto own = ui::GetWindowRect(dialog);
  if (outer && own) {
    // With the surrounding window at left 100 and 800 wide, a dialog 300 wide goes to 100 + (800 -
    // 300) / 2 = 350. A dialog larger than that window gets a negative offset and overhangs it
    // evenly.
    const int x = outer->left + (outer->Width() - own->Width()) / 2;
    const int y = outer->top + (outer->Height() - own->Height()) / 2;
    (void)ui::SetWindowPos(dialog, ui::kHwndTopmost, x, y, 0, 0, ui::kSwpNoSize);
  }
  (void)ui::SetForegroundWindow(dialog);
}

// Sizes the dialog, its pictures and its cancel button from the first
// picture of the verification dialog of its kind.
void LayOut(WindowHandle dialog, guide_ui::GuideFrames frames, std::span<const std::uint32_t> pictures) {
  const bool seven = frames == guide_ui::GuideFrames::kSeven;
  const auto first = guide_ui::GuideResources().LoadBitmap(seven ? guide_ui::kVerifySevenFrameBitmaps[0]
                                                                 : guide_ui::kVerifySixFrameBitmaps[0]);
  // If the bitmap cannot be loaded, the fixed frame size for the same kind keeps the layout
  // usable.
  const int width = first ? first->width : (seven ? guide_ui::kSevenFrameWidth : guide_ui::kSixFrameWidth);
  const int height = first ? first->height : (seven ? guide_ui::kSevenFrameHeight : guide_ui::kSixFrameHeight);
  const auto layout = guide_ui::LayOutGuide(frames, width, height);
  (void)ui::SetWindowPos(dialog, 0, 0, 0, layout.width, layout.height, ui::kSwpNoMove | ui::kSwpNoZOrder);
  for (const std::uint32_t id : pictures) {
    (void)ui::SetWindowPos(ui::GetDlgItem(dialog, id), 0, layout.picture.left, layout.picture.top,
                           layout.picture.Width(), layout.picture.Height(), ui::kSwpNoZOrder);
  }
  (void)ui::SetWindowPos(ui::GetDlgItem(dialog, ui::kIdCancel), 0, layout.cancel.left, layout.cancel.top,
                         layout.cancel.Width(), layout.cancel.Height(), ui::kSwpNoZOrder);
}

// An index past the end hides every picture, so callers must keep `shown` below the picture count.
void ShowOnly(WindowHandle dialog, std::span<const std::uint32_t> pictures, std::size_t shown) {
  for (std::size_t i = 0; i < pictures.size(); ++i)
    (void)ui::ShowWindow(ui::GetDlgItem(dialog, pictures[i]), i == shown);
}

// `timer` must be the id the calling dialog set. The result passed here is what the modal call
// returns to the run function.
void Finish(WindowHandle dialog, std::uintptr_t timer, LResult result) {
  (void)ui::KillTimer(dialog, timer);
  (void)ui::EndDialog(dialog, result);
}

}  // namespace

WindowHandle ChooseDialogOwner(WindowHandle active, WindowHandle foreground, std::string_view host_base_name) {
  if (active != 0) return active;
  const bool logon_host = platform::text::EqualsIgnoringAsciiCase(host_base_name, "WinLogon") ||
                          platform::text::EqualsIgnoringAsciiCase(host_base_name, "LogonUI");
  // A logon host without a foreground window falls through to the desktop as well.
  if (logon_host && foreground != 0) return foreground;
  return ui::GetDesktopWindow();
}

std::uint32_t GuideDialogFor(std::uint32_t capture_image, BioAPI_BIR_PURPOSE purpose) {
  const bool enrol = purpose == BioAPI_PURPOSE_ENROLL;
  if (capture_image == 1) return enrol ? guide_ui::kGuideEnrolSevenFrames : guide_ui::kGuideVerifySevenFrames;
  return enrol ? guide_ui::kGuideEnrolSixFrames : guide_ui::kGuideVerifySixFrames;
}

bool GuideLink::Started(WindowHandle dialog) {
  // Testing done_ and storing the window under one lock leaves no gap: either Done finds the
  // window here, or this call finds done_ set.
  std::lock_guard lock(mutex_);
  if (done_) return false;
  dialog_ = dialog;
  return true;
}

void GuideLink::Ended() {
  std::lock_guard lock(mutex_);
  // From here on Done only sets its flag and no longer touches the window.
  dialog_ = 0;
}

void GuideLink::Done() {
  std::lock_guard lock(mutex_);
  // The flag is never cleared, so a link serves a single run of the dialog.
  done_ = true;
  if (dialog_ != 0) (void)ui::EndDialog(dialog_, ui::kIdOk);
}

LResult RunGuideDialog(SessionList& sessions, BioAPI_HANDLE attach_handle, std::uint32_t dialog_id, GuideLink& link) {
  const auto pictures = guide_ui::GuidePictures(dialog_id);
  const auto frames = pictures.size() == guide_ui::kSevenFramePictures.size() ? guide_ui::GuideFrames::kSeven
                                                                              : guide_ui::GuideFrames::kSix;
  // The lambda captures locals by reference, which holds because the modal call returns before
  // they go out of scope. It returns 1 for messages it handled and 0 for the rest.
  const auto procedure = [&](WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) -> LResult {
    if (message == ui::kWmInitDialog) {
      LayOut(dialog, frames, pictures);
      PlaceDialog(dialog);
      (void)sessions.SetDialogWindow(attach_handle, dialog);
      (void)sessions.SetDialogFrame(dialog, 2);
      // The stored frame is 1-based and names the picture to show next. Picture 0 is on screen
      // now, so the frame starts at 2 and the first tick shows index 1.
      ShowOnly(dialog, pictures, 0);
      (void)sessions.SetDialogReady(attach_handle, true);
      (void)ui::SetTimer(dialog, kAnimationTimer, kAnimationInterval);
      // Comes after the timer is set, so that Finish has a timer to stop when the worker was done
      // before the dialog opened.
      if (!link.Started(dialog)) Finish(dialog, kAnimationTimer, ui::kIdOk);
      return 1;
    }
    if (message == ui::kWmTimer && wparam == kAnimationTimer) {
      std::int32_t frame = 0;
      // A frame below 1 would turn into a huge index after the cast and hide all pictures; such a
      // tick changes nothing.
      if (sessions.GetDialogFrame(dialog, frame) != BioAPI_OK || frame < 1) return 1;
      const auto count = static_cast<std::int32_t>(pictures.size());
      // With seven pictures, frame 7 shows index 6 and stores 7 % 7 + 1 = 1, so the next tick is
      // back at index 0. The picture list must not be empty, as count is the divisor.
      ShowOnly(dialog, pictures, static_cast<std::size_t>((frame - 1) % count));
      (void)sessions.SetDialogFrame(dialog, frame % count + 1);
      return 1;
    }
    if ((message == ui::kWmCommand && ui::CommandId(wparam) == ui::kIdCancel) || IsPowerOrSessionEnd(message, wparam)) {
      Finish(dialog, kAnimationTimer, ui::kIdCancel);
      return 1;
    }
    return 0;
  };
  const WindowHandle owner =
      ChooseDialogOwner(ui::GetActiveWindow(), ui::GetForegroundWindow(), platform::HostProgramBaseName());
  const LResult result =
      ui::DialogBoxParam(guide_ui::GuideResources(), dialog_id, owner, procedure, static_cast<LParam>(attach_handle));
  // Reached for every result, including a dialog that could not be made.
  link.Ended();
  (void)sessions.SetDialogWindow(attach_handle, 0);
  return result;
}

// Here the frame value counts timer ticks of one second, starting at 0.
LResult RunEnrollPrompt(SessionList& sessions, BioAPI_HANDLE attach_handle, std::uint32_t dialog_id) {
  const auto procedure = [&](WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) -> LResult {
    if (message == ui::kWmInitDialog) {
      PlaceDialog(dialog);
      (void)ui::SetControlImage(ui::GetDlgItem(dialog, guide_ui::kInformationIcon),
                                ui::LoadSystemIcon(ui::kIdiInformation));
      (void)sessions.SetDialogWindow(attach_handle, dialog);
      (void)sessions.SetDialogFrame(dialog, 0);
      (void)ui::SetTimer(dialog, kPromptTimer, kPromptInterval);
      return 1;
    }
    if (message == ui::kWmTimer && wparam == kPromptTimer) {
      std::int32_t seconds = 0;
      // A tick whose count cannot be read is not counted, so the prompt stays open longer.
      if (sessions.GetDialogFrame(dialog, seconds) != BioAPI_OK) return 1;
      (void)sessions.SetDialogFrame(dialog, ++seconds);
      // The 60th tick raises 59 to 60 and ends the prompt after about a minute. The caller gets
      // the same kIdCancel as for a pressed cancel button and cannot tell the two apart.
      if (seconds >= kPromptSeconds) Finish(dialog, kPromptTimer, ui::kIdCancel);
      return 1;
    }
    if (message == ui::kWmCommand && (ui::CommandId(wparam) == ui::kIdOk || ui::CommandId(wparam) == ui::kIdCancel)) {
      Finish(dialog, kPromptTimer, ui::CommandId(wparam));
      return 1;
    }
    if (IsPowerOrSessionEnd(message, wparam)) {
      Finish(dialog, kPromptTimer, ui::kIdCancel);
      return 1;
    }
    return 0;
  };
  // Unlike the guide, the prompt takes the active window alone as owner. If there is none,
  // PlaceDialog centres it on the desktop.
  const LResult result = ui::DialogBoxParam(guide_ui::GuideResources(), dialog_id, ui::GetActiveWindow(), procedure,
                                            static_cast<LParam>(attach_handle));
  (void)sessions.SetDialogWindow(attach_handle, 0);
  return result;
}

}  // namespace torven::veinprovider
