// The provider's guide dialogs and enrolment prompts on the platform's
// window system: which dialog a capture shows, who owns it, and the
// procedures that animate it, place it and end it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/ui/window_messages.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider {

// The owner of a provider dialog: the active window; without one, for the
// logon hosts ("WinLogon", "LogonUI", any case) the foreground window or
// else the desktop, for any other host the desktop.
platform::ui::WindowHandle ChooseDialogOwner(platform::ui::WindowHandle active, platform::ui::WindowHandle foreground,
                                             std::string_view host_base_name);

// The guide dialog of a capture: 101/102 (seven frames) when the
// CaptureImage setting is 1, else 124/126 (six frames); the first of each
// pair for enrolment.
std::uint32_t GuideDialogFor(std::uint32_t capture_image, BioAPI_BIR_PURPOSE purpose);

// What the dialog thread and the capture worker share: the dialog's window
// while it runs, and whether the worker is done. Whichever comes second
// ends the dialog, so a dialog that starts after the loop ended closes at
// once and a window that has gone is never ended.
class GuideLink {
 public:
  // The dialog has started: false when the worker is done already.
  bool Started(platform::ui::WindowHandle dialog);
  void Ended();
  // The worker has finished: ends the running dialog with IDOK.
  void Done();

 private:
  std::mutex mutex_;
  platform::ui::WindowHandle dialog_ = 0;
  bool done_ = false;
};

// Runs guide dialog `dialog_id` modally for the session; the dialog's
// result (IDOK, IDCANCEL or -1 when it could not be made).
platform::ui::LResult RunGuideDialog(SessionList &sessions, BioAPI_HANDLE attach_handle, std::uint32_t dialog_id,
                                     GuideLink &link);

// Runs enrolment prompt `dialog_id` (122 or 123); its result.
platform::ui::LResult RunEnrollPrompt(SessionList &sessions, BioAPI_HANDLE attach_handle, std::uint32_t dialog_id);

}  // namespace torven::veinprovider
