/*
 * Runs a thread that owns a hidden window and turns the registered chord into a call of
 * ShowEmergencyTile. WindowProc is static and has no watcher to act on, so it posts private
 * messages that the loop in ThreadProc handles. Start waits until the thread has reported its
 * window or 0, and Stop posts the end message and joins.
 */
#include "logon/tileprovider/hot_key_watcher.h"

#include "logon/common/finger_watcher/watch_window.h"
#include "logon/tileprovider/logon_tile_provider.h"
#include "platform/ui/hot_keys.h"
#include "platform/ui/window.h"

namespace torven {

namespace ui = platform::ui;

HotKeyWatcher::~HotKeyWatcher() { Stop(); }

com::HRESULT HotKeyWatcher::Start(LogonTileProvider* provider) {
  provider_ = provider;
  std::promise<ui::WindowHandle> made;
  std::future<ui::WindowHandle> window = made.get_future();
  auto thread = platform::Thread::Start([this, &made] { return ThreadProc(made); });
  if (!thread) return com::HRESULT_FROM_WIN32(thread.error());
  thread_ = std::move(*thread);
  // The thread uses the promise on this stack frame, so Start may not return before the value is
  // set.
  static_cast<void>(window.get());
  return com::S_OK;
}

void HotKeyWatcher::Stop() {
  if (const ui::WindowHandle window = window_.load(); window != 0) {
    static_cast<void>(ui::PostMessage(window, kStopLoop, 0, 0));
  }
  // Must not run on the watcher thread, which would wait for itself.
  if (thread_) thread_->Wait(platform::kInfinite);
  thread_.reset();
}

ui::LResult HotKeyWatcher::WindowProc(ui::WindowHandle window, std::uint32_t message, ui::WParam, ui::LParam) {
  if (message == ui::kWmClose) {
    static_cast<void>(ui::ShowWindow(window, false));
    static_cast<void>(ui::PostMessage(window, kStopLoop, 0, 0));
  } else if (message == ui::kWmHotKey) {
    static_cast<void>(ui::PostMessage(window, kShowEmergency, 0, 0));
  }
  return ui::LResult{0};
}

std::uint32_t HotKeyWatcher::ThreadProc(std::promise<ui::WindowHandle>& made) {
  auto created = ui::CreateWindow(logon::WatchWindowSpec(kClassName), &HotKeyWatcher::WindowProc);
  if (!created) {
    made.set_value(0);
    return 0;
  }
  const ui::OwnedWindow window(*created);
  if (!ui::RegisterHotKey(*created, kHotKeyId, ui::kModControl | ui::kModAlt, kKeyQ)) {
    made.set_value(0);
    return 0;
  }
  // Stored before the promise is fulfilled, so a Stop right after Start finds the window.
  window_.store(*created);
  made.set_value(*created);
  ui::Message message;
  while (ui::GetMessage(message)) {
    ui::DispatchMessage(message);
    if (message.message == kStopLoop) break;
    if (message.message == kShowEmergency) provider_->ShowEmergencyTile();
  }
  window_.store(0);
  // Windows ties a hot key to the registering thread, so it is released here, while the window
  // still exists.
  static_cast<void>(ui::UnregisterHotKey(*created, kHotKeyId));
  return 0;
}

}  // namespace torven
