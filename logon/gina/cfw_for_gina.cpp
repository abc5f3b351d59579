/*
 * Connects the watcher's callbacks to one dialog: a finger becomes a posted message, and a suspend
 * stops the watch until a resume finds a mode that uses it.
 */
#include "logon/gina/cfw_for_gina.h"

#include "logon/gina/auth_dialog.h"

namespace torven {
namespace {

constexpr std::uint32_t kIdsWatchPaused = 601;
constexpr std::uint32_t kIdsWatchStopped = 602;

}  // namespace

com::HRESULT CFWforGINA::Start(AuthDialog* dialog) {
  if (dialog == nullptr) return com::E_INVALIDARG;
  // Set before the base starts, because the callbacks use it without a null test.
  dialog_ = dialog;
  return CFingerWatcher::Start();
}

com::HRESULT CFWforGINA::OnFingerDetected() {
  (void)platform::ui::PostMessage(dialog_->window(), kFingerDetected, 0, 0);
  return 0;
}

void CFWforGINA::OnSuspend() { (void)StopWatching(); }

void CFWforGINA::OnResume() {
  if (dialog_->WatchesInCurrentMode()) (void)StartWatching(false);
}

void CFWforGINA::OnWatchFailure(bool is_error, const std::u16string& text) {
  ReportWatchFailure(is_error, text, kIdsWatchPaused, kIdsWatchStopped);
}

}  // namespace torven
