// The classic module's finger watcher, bound to one authentication dialog.
// A finger on the sensor makes the dialog run its authentication, but on
// the dialog's own thread: the watcher only posts the dialog a message.
// Message boxes, EndDialog and the watch's restart all belong to that
// thread, and the watch thread must never wait for itself.
#pragma once

#include <string>

#include "logon/common/finger_watcher/finger_watcher.h"

namespace torven {

class AuthDialog;

class CFWforGINA final : public CFingerWatcher {
 public:
  // What the dialog receives when a finger was detected.
  static constexpr std::uint32_t kFingerDetected = platform::ui::kWmUser + 0x100;

  CFWforGINA() = default;
  ~CFWforGINA() override { Shutdown(); }

  // E_INVALIDARG without a dialog; else the watcher's own start.
  com::HRESULT Start(AuthDialog* dialog);

 protected:
  com::HRESULT OnFingerDetected() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnWatchFailure(bool is_error, const std::u16string& text) override;

 private:
  AuthDialog* dialog_ = nullptr;
};

}  // namespace torven
