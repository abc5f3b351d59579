// HotKeyWatcher: the thread behind Ctrl+Alt+Q. Its hidden window holds the
// chord; a press asks the provider for the emergency tile on this thread.
// Without its window or its chord the thread ends quietly and the provider
// works on without the hot key.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

#include "platform/com/hresult.h"
#include "platform/thread.h"
#include "platform/ui/window_messages.h"

namespace torven {

class LogonTileProvider;

class HotKeyWatcher {
 public:
  static constexpr char16_t kClassName[] = u"ModalHubWatchWindow";
  static constexpr int kHotKeyId = 0x1111;
  static constexpr std::uint32_t kKeyQ = 0x51;
  static constexpr std::uint32_t kStopLoop = platform::ui::kWmUser + 1;
  static constexpr std::uint32_t kShowEmergency = platform::ui::kWmUser + 2;

  HotKeyWatcher() = default;
  // Stop().
  ~HotKeyWatcher();
  HotKeyWatcher(const HotKeyWatcher&) = delete;
  HotKeyWatcher& operator=(const HotKeyWatcher&) = delete;

  // Starts the thread for `provider`, which must outlive Stop(); returns
  // once the thread holds the chord or has given up. Only a thread that
  // cannot start fails.
  com::HRESULT Start(LogonTileProvider* provider);
  // Ends the thread and waits for it; the chord is free afterwards.
  void Stop();

  // The hidden window, 0 when the thread has none.
  platform::ui::WindowHandle window() const { return window_.load(); }

 private:
  std::uint32_t ThreadProc(std::promise<platform::ui::WindowHandle>& made);
  // The hidden window's messages: a close ends the loop, the chord asks for
  // the emergency tile.
  static platform::ui::LResult WindowProc(platform::ui::WindowHandle window, std::uint32_t message,
                                          platform::ui::WParam wparam, platform::ui::LParam lparam);

  LogonTileProvider* provider_ = nullptr;
  std::atomic<platform::ui::WindowHandle> window_{0};
  std::unique_ptr<platform::Thread> thread_;
};

}  // namespace torven
