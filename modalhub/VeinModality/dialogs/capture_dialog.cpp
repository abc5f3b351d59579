/*
 * Runs one enrolment under a modal dialog and turns its end into an HRESULT. Run asks for the
 * first finger placement, registers the callbacks and hands over to RunWithCallbacks, which starts
 * the worker, runs the dialog and joins the worker before the callbacks are replaced. The start
 * event holds the worker back until dialog_ is set or the run is cancelled. cancelled_,
 * captures_done_ and dialog_ are atomics because both threads use them, while cancel_thread_ is
 * touched during a run only by the dialog's thread.
 */
#include "modalhub/VeinModality/dialogs/capture_dialog.h"

#include <array>
#include <string>

#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_placement.h"
#include "modalhub/VeinModality/dialogs/dialog_resources.h"
#include "modalhub/VeinModality/dialogs/timeout_dialog.h"
#include "platform/messages.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"

namespace torven::vein {
namespace {

namespace ui = platform::ui;
using com::HRESULT;
using ui::LResult;
using ui::WindowHandle;
using ui::WParam;

constexpr BioAPI_GUI_RESPONSE kCancelResponse = 2;
constexpr BioAPI_GUI_RESPONSE kContinueResponse = 3;
constexpr BioAPI_GUI_MESSAGE kCaptureFinished = 1;
// One minute; any answer other than OK, a timeout included, ends the run as cancelled.
constexpr std::int32_t kPromptTimeoutMs = 60000;
// How long the end of the session or a suspend waits for the cancel to reach the BSP.
constexpr std::uint32_t kCancelPatienceMs = 1500;

// Drops the streamed bitmaps. It serves during a run as well as after it, since the dialog plays a
// clip and shows no live image.
BioAPI_RETURN NeutralStreaming(void*, const BioAPI_GUI_BITMAP*) { return BioAPI_OK; }

BioAPI_RETURN NeutralState(void*, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response, BioAPI_GUI_MESSAGE,
                           BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
  if (response != nullptr) *response = kContinueResponse;
  return BioAPI_OK;
}

std::u16string_view Text(std::uint32_t id) { return VeinModalityResources().LoadString(id).value_or(u""); }

// Text 101 with the number of the capture in progress.
std::u16string CaptureCaption(std::int32_t number) {
  std::array<char16_t, 256> buffer{};
  const std::array<platform::MessageArgument, 1> arguments{std::int64_t{number}};
  // The returned length bounds the string, so a length of zero gives an empty caption. For number
  // 2 the caption reads "2枚目の撮影中です。".
  const std::uint32_t length =
      platform::FormatMessage(platform::kFormatMessageFromString | platform::kFormatMessageArgumentArray,
                              {nullptr, Text(kCaptureCaptionText)}, 0, 0, buffer.data(),
                              static_cast<std::uint32_t>(buffer.size()), arguments);
  return std::u16string(buffer.data(), length);
}

bool IsSuspendOrStandby(WParam event) {
  return event == ui::kPbtQuerySuspend || event == ui::kPbtQueryStandby || event == ui::kPbtSuspend ||
         event == ui::kPbtStandby;
}

}  // namespace

CQ410CaptureDlg::CQ410CaptureDlg(const BioApiFunctions& api) : api_(api) {}

// Both threads use members of this object or the binding it refers to, so neither may outlive it.
// Waiting again for a thread that has already ended returns at once.
CQ410CaptureDlg::~CQ410CaptureDlg() {
  if (worker_) (void)worker_->Wait(platform::kInfinite);
  AwaitCancel(platform::kInfinite);
}

HRESULT CQ410CaptureDlg::RunEnrollDialog(EnrollmentProgress* adapter, BioAPI_HANDLE bsp, BioAPI_BIR_PURPOSE purpose,
                                         int32_t timeout_ms, BioAPI_RETURN* result,
                                         BioAPI_BIR_HANDLE* template_handle) {
  return Run(adapter, EnrolmentRequest{bsp, purpose, std::nullopt, timeout_ms, template_handle, nullptr}, result);
}

HRESULT CQ410CaptureDlg::RunEnrollPairDialog(EnrollmentProgress* adapter, BioAPI_HANDLE bsp,
                                             BioAPI_BIR_PURPOSE purpose, BioAPI_BIR_PURPOSE second_purpose,
                                             int32_t timeout_ms, BioAPI_RETURN* result, BioAPI_BIR_HANDLE* first,
                                             BioAPI_BIR_HANDLE* second) {
  return Run(adapter, EnrolmentRequest{bsp, purpose, second_purpose, timeout_ms, first, second}, result);
}

HRESULT CQ410CaptureDlg::Run(EnrollmentProgress* adapter, const EnrolmentRequest& request, BioAPI_RETURN* result) {
  if (adapter == nullptr || result == nullptr) return com::E_POINTER;
  // State of an earlier run is cleared before the first prompt, which reads all three: the count
  // picks its text, the flag would suppress it, and a zero handle means there is no dialog to
  // hide.
  captures_done_ = 0;
  cancelled_ = false;
  dialog_ = 0;
  adapter_ = adapter;
  bsp_ = request.bsp;
  *result = BioAPI_OK;
  // A declined first prompt sends nothing to the BSP.
  if (ShowCapturePrompt() != ui::kIdOk) return com::S_FALSE;
  const BioAPI_RETURN set = api_.SetGUICallbacks(bsp_, NeutralStreaming, this, CaptureDialogStateCallback, this);
  if (set != BioAPI_OK) {
    *result = set;
    return com::E_FAIL;
  }
  // Returns only when no enrolment call is running, on its failure paths too, so the neutral
  // callbacks can replace this object's right after it.
  const HRESULT hr = RunWithCallbacks(request, result);
  (void)api_.SetGUICallbacks(bsp_, NeutralStreaming, nullptr, NeutralState, nullptr);
  return hr;
}

HRESULT CQ410CaptureDlg::RunWithCallbacks(const EnrolmentRequest& request, BioAPI_RETURN* result) {
  // Manual reset keeps the event signalled, so setting it both in OnInitDialog and after the
  // dialog does no harm.
  auto start = platform::Event::Create(platform::EventReset::kManual, false);
  if (!start) return com::HRESULT_FROM_WIN32(start.error());
  start_ = std::move(start).value();
  auto worker = platform::Thread::Start([this, request, result] { return Work(request, result); });
  if (!worker) return com::HRESULT_FROM_WIN32(worker.error());
  worker_ = std::move(worker).value();

  const LResult ended = ui::DialogBoxParam(
      VeinModalityResources(), kCaptureDialog, ui::GetActiveWindow(),
      [this](WindowHandle dialog, std::uint32_t message, WParam wparam, ui::LParam) {
        return Procedure(dialog, message, wparam);
      },
      0);
  // A dialog that never stood releases the worker cancelled: it ends
  // without a call. Otherwise the call is over or ending; wait for it before
  // the callbacks change and the result is read.
  if (ended == ui::kDialogFailed) cancelled_ = true;
  // Needed when the dialog failed, because OnInitDialog never ran and the worker would wait
  // forever. cancelled_ has to be set first, or the released worker would make the call.
  start_->Set();
  (void)worker_->Wait(platform::kInfinite);
  dialog_ = 0;
  // A cancel still on its way must finish here; left running, it could hit the next operation on
  // the same BSP handle.
  AwaitCancel(platform::kInfinite);
  cancel_thread_.reset();
  const bool user_cancelled = bioapi::CodeLow16(*result) == BioAPIERR_USER_CANCELLED;
  // S_OK says only that the run was not cancelled. Any other failure of the enrolment also ends
  // the dialog with OK and is told through result alone.
  return ended != ui::kIdOk || user_cancelled ? com::S_FALSE : com::S_OK;
}

// Takes its own copy of the request, but writes through the caller's result pointer, which holds
// because RunWithCallbacks waits for this thread before returning.
std::uint32_t CQ410CaptureDlg::Work(EnrolmentRequest request, BioAPI_RETURN* result) {
  (void)start_->Wait(platform::kInfinite);
  if (!cancelled_) *result = RunEnrolment(api_, request);
  // The dialog thread ends the dialog; a window already gone takes nothing.
  (void)ui::PostMessage(dialog_, kWmWorkerDone, cancelled_ ? ui::kIdCancel : ui::kIdOk, 0);
  return 0;
}

BioAPI_RETURN CQ410CaptureDlg::CaptureDialogStateCallback(void* context, BioAPI_GUI_STATE,
                                                          BioAPI_GUI_RESPONSE* response, BioAPI_GUI_MESSAGE message,
                                                          BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
  // Only message 1 can change this answer. For other messages it stays "continue" even in a
  // cancelled run, which is then stopped by the Cancel call.
  BioAPI_GUI_RESPONSE answer = kContinueResponse;
  BioAPI_RETURN code = BioAPI_OK;
  if (message == kCaptureFinished) {
    if (context == nullptr) {
      code = BioAPIERR_INVALID_POINTER;
    } else {
      static_cast<CQ410CaptureDlg*>(context)->ProgressStep(&answer);
    }
  }
  if (response != nullptr) *response = answer;
  return code;
}

// On the worker, inside the BSP's call: the adapter hears of the capture,
// and the user is asked to lay the finger again before the next one.
void CQ410CaptureDlg::ProgressStep(BioAPI_GUI_RESPONSE* response) {
  // Held while the prompt is open, so a further report waits for the user's answer. The flag is
  // tested under the lock, and a report that waited through a declined prompt is answered with
  // cancel and not counted.
  std::lock_guard lock(progress_lock_);
  if (cancelled_) {
    *response = kCancelResponse;
    return;
  }
  // With three captures, done is 1 and 2 after the first two, each followed by a prompt; at 3 the
  // method returns without asking again.
  const int32_t done = ++captures_done_;
  adapter_->ReportProgress(done, kCapturesInTotal);
  if (done >= kCapturesInTotal) return;
  if (ShowCapturePrompt() == ui::kIdOk) {
    (void)ui::PostMessage(dialog_, kWmNextCapture, 0, 0);
    return;
  }
  // No cancel thread is started here: the BSP is inside this callback and learns of the cancel
  // from the response. The flag makes the worker end the dialog with cancel.
  cancelled_ = true;
  *response = kCancelResponse;
}

LResult CQ410CaptureDlg::ShowCapturePrompt() {
  if (cancelled_) return ui::kIdCancel;
  const WindowHandle dialog = dialog_;
  const auto info = ui::GetWindowInfo(dialog);
  // True when the dialog is on screen and so has to be hidden for the prompt. It is false for the
  // first prompt, when no dialog exists and the active window becomes the owner.
  const bool hidden = dialog != 0 && info && info->Visible();
  if (hidden) (void)ui::ShowWindow(dialog, false);
  const LResult answer = ShowTimeoutMessageBox(hidden ? dialog : ui::GetActiveWindow(),
                                               Text(captures_done_ == 0 ? kFirstPlacementText : kReplacementText),
                                               Text(kPromptCaption), kMbOkCancel | kMbIconInformation, kPromptTimeoutMs);
  // The clip is started again from its first frame and repeats without end (-1), over its whole
  // range.
  if (hidden) {
    (void)ui::ShowWindow(dialog, true);
    (void)ui::PostMessage(ui::GetDlgItem(dialog, kCaptureAnimation), ui::kAcmPlay, static_cast<WParam>(-1),
                          ui::MakeAnimationRange(0, 0xFFFF));
  }
  return answer;
}

void CQ410CaptureDlg::RequestCancel(WindowHandle dialog) {
  // The exchange lets exactly one request start a cancel, however often the button, the session
  // end and a suspend follow each other.
  if (cancelled_.exchange(true)) {
    // Cancelled already with no cancel under way (none could be started, or
    // a prompt was declined): the dialog ends, the run waits for the call.
    if (!cancel_thread_) (void)ui::EndDialog(dialog, ui::kIdCancel);
    return;
  }
  // Runs apart from the dialog's thread so that messages are still handled while the BSP takes the
  // cancel. It captures the binding and the handle, not this object.
  auto cancel = platform::Thread::Start([&api = api_, bsp = bsp_] {
    (void)api.Cancel(bsp);
    return std::uint32_t{0};
  });
  // Without a cancel thread the button stays, so a second press ends the dialog.
  if (!cancel) return;
  cancel_thread_ = std::move(cancel).value();
  (void)ui::EnableWindow(ui::GetDlgItem(dialog, ui::kIdCancel), false);
}

// Returns at once when no cancel was started. A timeout ends only the waiting; the cancel thread
// goes on.
void CQ410CaptureDlg::AwaitCancel(std::uint32_t timeout_ms) {
  if (cancel_thread_) (void)cancel_thread_->Wait(timeout_ms);
}

void CQ410CaptureDlg::ShowCaptureNumber(WindowHandle dialog) {
  (void)ui::SetWindowText(dialog, CaptureCaption(captures_done_ + 1));
}

void CQ410CaptureDlg::OnInitDialog(WindowHandle dialog) {
  dialog_ = dialog;
  // Comes after dialog_ is stored, because the released worker posts its messages to that handle.
  start_->Set();
  if (!cancelled_) ShowCaptureNumber(dialog);
  const WindowHandle animation = ui::GetDlgItem(dialog, kCaptureAnimation);
  const bool capture_image = animation_choice_ == 1;
  (void)ui::SendMessage(animation, ui::kAcmOpen, reinterpret_cast<WParam>(&VeinModalityResources()),
                        capture_image ? kCaptureImageClip : kPlacementClip);
  if (!capture_image) {
    // The larger clip: the dialog fits around it, the button centred below.
    const WindowHandle cancel = ui::GetDlgItem(dialog, ui::kIdCancel);
    const auto clip = ui::GetWindowInfo(animation);
    const auto button = ui::GetWindowInfo(cancel);
    if (clip && button) {
      // For a clip window of 400 by 280 and a button of 75 by 23, the dialog becomes 427 by 363
      // and the button goes to x = 200 - 37 = 163, y = 300.
      const int width = clip->rect.Width();
      const int height = clip->rect.Height();
      (void)ui::SetWindowPos(dialog, 0, 0, 0, width + 27, height + button->rect.Height() + 60,
                             ui::kSwpNoMove | ui::kSwpNoZOrder);
      (void)ui::SetWindowPos(cancel, 0, width / 2 - button->rect.Width() / 2, height + 20, 0, 0,
                             ui::kSwpNoSize | ui::kSwpNoZOrder);
    }
  }
  // Must follow the resizing, since the position is worked out from the dialog's current size.
  CentreOnOwner(dialog);
  (void)ui::SetForegroundWindow(dialog);
}

LResult CQ410CaptureDlg::Procedure(WindowHandle dialog, std::uint32_t message, WParam wparam) {
  switch (message) {
    case ui::kWmInitDialog:
      OnInitDialog(dialog);
      return 1;
    case ui::kWmCommand:
      if (ui::CommandId(wparam) != ui::kIdCancel || ui::CommandCode(wparam) != ui::kBnClicked) return 0;
      RequestCancel(dialog);
      return 1;
    // Answers 1 after at most 1500 ms, whether or not the cancel has got through by then.
    case ui::kWmQueryEndSession:
      RequestCancel(dialog);
      AwaitCancel(kCancelPatienceMs);
      return 1;
    case ui::kWmPowerBroadcast:
      // Other power events, such as a resume, leave the run alone.
      if (IsSuspendOrStandby(wparam)) {
        RequestCancel(dialog);
        AwaitCancel(kCancelPatienceMs);
      }
      return 1;
    case kWmNextCapture:
      ShowCaptureNumber(dialog);
      return 1;
    case kWmWorkerDone:
      (void)ui::EndDialog(dialog, static_cast<LResult>(wparam));
      return 1;
    default:
      return 0;
  }
}

}  // namespace torven::vein
