// The capture dialog: the modal dialog the finger-vein device adapter shows
// while the BSP takes the three captures of an enrolment.
//
// Three threads meet here. The caller's thread runs the dialog (203, a
// guidance animation and a cancel button). A worker thread makes the one
// enrolment call; the BSP reports each finished capture on that thread
// through the GUI state callback registered for the run, so progress, the
// adapter's Progress events and the timed prompts between captures run on
// the worker, and reach the dialog only by posted messages. A cancel
// (button, end of session, suspend) becomes BioAPI_Cancel on a short-lived
// thread of its own.
//
// The worker waits for the dialog to signal that it stands before it calls
// the BSP; a dialog that cannot be made releases it with the run cancelled,
// so it ends without a call. Once the run is over, the attach session gets a
// neutral pair of callbacks (the BSP refuses null ones), so a later capture
// on it never reaches this object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "bioapi/bioapi_types.h"
#include "modalhub/VeinModality/adapter/bioapi_binding.h"
#include "modalhub/VeinModality/dialogs/enrolment_call.h"
#include "platform/com/hresult.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "platform/ui/window_messages.h"

namespace torven::vein {

// What the dialog needs of its adapter.
class EnrollmentProgress {
 public:
  virtual ~EnrollmentProgress() = default;
  virtual void ReportProgress(int32_t done, int32_t total) = 0;  // fires Progress to the adapter's sinks
};

class CQ410CaptureDlg {
 public:
  explicit CQ410CaptureDlg(const BioApiFunctions& api);
  // Waits for the run's threads; a run has already waited for its worker.
  ~CQ410CaptureDlg();
  CQ410CaptureDlg(const CQ410CaptureDlg&) = delete;
  CQ410CaptureDlg& operator=(const CQ410CaptureDlg&) = delete;

  // 1: capture-image mode (clip 205); otherwise clip 208. Set before a run.
  void SetAnimationChoice(int32_t mode) { animation_choice_ = mode; }

  // One enrolment (BioAPI_Enroll) under the dialog. S_OK: the call ran, its
  // code is in `result` and, on success, the new template's handle in
  // `template_handle` (the caller frees it). S_FALSE: cancelled (a declined
  // or timed-out prompt, the cancel button, end of session or suspend, or
  // the call's user-cancelled code). E_POINTER: no adapter or no `result`.
  // E_FAIL: the callbacks could not be set (`result` holds the code).
  // HRESULT_FROM_WIN32 of a failed event or thread creation.
  com::HRESULT RunEnrollDialog(EnrollmentProgress* adapter, BioAPI_HANDLE bsp, BioAPI_BIR_PURPOSE purpose,
                               int32_t timeout_ms, BioAPI_RETURN* result, BioAPI_BIR_HANDLE* template_handle);
  // The same for the paired enrolment (unit control 0x101): the enrolment
  // template's handle in `first`, the authentication template's in `second`.
  com::HRESULT RunEnrollPairDialog(EnrollmentProgress* adapter, BioAPI_HANDLE bsp, BioAPI_BIR_PURPOSE purpose,
                                   BioAPI_BIR_PURPOSE second_purpose, int32_t timeout_ms, BioAPI_RETURN* result,
                                   BioAPI_BIR_HANDLE* first, BioAPI_BIR_HANDLE* second);

  // The BSP's GUI state callback for the run (context: the dialog). Always
  // answers "continue" unless the run is cancelled; message 1 (a capture
  // finished) runs the progress step.
  static BioAPI_RETURN CaptureDialogStateCallback(void* context, BioAPI_GUI_STATE state, BioAPI_GUI_RESPONSE* response,
                                                  BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS progress,
                                                  const BioAPI_GUI_BITMAP* bitmap);

 private:
  com::HRESULT Run(EnrollmentProgress* adapter, const EnrolmentRequest& request, BioAPI_RETURN* result);
  com::HRESULT RunWithCallbacks(const EnrolmentRequest& request, BioAPI_RETURN* result);
  std::uint32_t Work(EnrolmentRequest request, BioAPI_RETURN* result);
  void ProgressStep(BioAPI_GUI_RESPONSE* response);
  platform::ui::LResult ShowCapturePrompt();
  void RequestCancel(platform::ui::WindowHandle dialog);
  void AwaitCancel(std::uint32_t timeout_ms);

  platform::ui::LResult Procedure(platform::ui::WindowHandle dialog, std::uint32_t message, platform::ui::WParam wparam);
  void OnInitDialog(platform::ui::WindowHandle dialog);
  void ShowCaptureNumber(platform::ui::WindowHandle dialog);

  const BioApiFunctions& api_;
  int32_t animation_choice_ = 0;

  EnrollmentProgress* adapter_ = nullptr;
  BioAPI_HANDLE bsp_ = 0;
  static constexpr int32_t kCapturesInTotal = 3;
  std::atomic<int32_t> captures_done_{0};
  std::atomic<bool> cancelled_{false};
  std::atomic<platform::ui::WindowHandle> dialog_{0};
  std::mutex progress_lock_;

  std::unique_ptr<platform::Event> start_;
  std::unique_ptr<platform::Thread> worker_;
  std::unique_ptr<platform::Thread> cancel_thread_;
};

}  // namespace torven::vein
