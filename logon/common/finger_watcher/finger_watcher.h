// The finger watcher: while a logon or unlock screen is shown, a watch
// thread waits on the device adapter until a finger lies on the sensor and
// then tells its owner, which starts the authentication by itself. A hidden
// window on a second thread stops the watch when the session ends, the
// machine suspends or no window keeps the foreground, and asks the owner to
// refresh when the machine resumes. Each logon module subclasses it.
//
// Three threads meet here: the owner's (start, stop, destruction), the
// window thread and the watch thread. State and flags are atomic; the
// adapter is held under a lock and referenced while another thread cancels
// its wait; a start request waits for the watch thread to take it (or to
// end), never for a state that may already have come and gone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/event.h"
#include "platform/event_log.h"
#include "platform/thread.h"
#include "platform/ui/window_messages.h"

namespace torven {

class CFingerWatcher {
 public:
  enum class WatchState : int { kIdle = 0, kWatching = 1, kFailed = -1 };

  static constexpr std::uint32_t kStopWindow = platform::ui::kWmUser + 1;
  static constexpr std::uint32_t kSuspend = platform::ui::kWmUser + 2;
  static constexpr std::uint32_t kResume = platform::ui::kWmUser + 3;
  static constexpr char16_t kClassName[] = u"FingerWatcher";

  using AdapterCreator = std::function<com::HRESULT(com::ComPtr<modalhub::IMHubDeviceAdapter>*)>;

  CFingerWatcher();
  // Shutdown(), for a watcher whose subclass did not.
  virtual ~CFingerWatcher();
  CFingerWatcher(const CFingerWatcher&) = delete;
  CFingerWatcher& operator=(const CFingerWatcher&) = delete;

  // Starts the window thread (its window or its failure comes back before
  // this returns) and the watch thread: 0 or the failure as an HRESULT.
  com::HRESULT Start();
  void SetScenario(int scenario) { scenario_.store(scenario); }
  void SetEventSource(std::u16string source);

  // Asks for one wait (nothing while one runs); with `wait` returns once
  // the watch thread took the request or has ended. Always 0.
  com::HRESULT StartWatching(bool wait);
  // Cancels a running wait and returns once it ended: the last cancel's
  // result, or 0 when nothing was watching.
  com::HRESULT StopWatching();

  // Cancels any wait, then ends and joins both threads; once is enough. A
  // subclass whose hooks use its own members calls it first in its
  // destructor, so no hook runs while those members go.
  void Shutdown();

  WatchState state() const { return static_cast<WatchState>(state_.load()); }
  platform::ui::WindowHandle window() const { return window_.load(); }

  // Where the adapter comes from: DEV_ADP of ModalHub.TorvenModalityProvider,
  // else ModalHub.AutoTorvenDeviceAdapter (tests replace it before Start).
  AdapterCreator create_adapter;
  static com::HRESULT CreateConfiguredAdapter(com::ComPtr<modalhub::IMHubDeviceAdapter>* adapter);

 protected:
  virtual com::HRESULT OnFingerDetected() { return 0; }
  virtual void OnSuspend() {}
  virtual void OnResume() {}
  virtual void OnStop() {}
  virtual void OnWatchFailure(bool /*is_error*/, const std::u16string& /*text*/) {}
  virtual com::HRESULT GetErrorsText(modalhub::IMHubDispatchCollection* errors, std::u16string& text);
  virtual com::HRESULT GetErrorText(modalhub::IMHubError* error, std::u16string& text);
  // Scenario 2 by LogGinaSetting bit 0x2, scenario 3 by bit 0x8; no other.
  virtual bool IsEventEnabled();
  virtual void ReportEvent(platform::EventType type, std::uint32_t event_id, const std::u16string& text);

  // The module's warning for a failed wait: string `paused_id` (is-error
  // false) or `stopped_id`, then a line feed and the error text if any.
  void ReportWatchFailure(bool is_error, const std::u16string& text, std::uint32_t paused_id,
                          std::uint32_t stopped_id);

 private:
  std::uint32_t RunWindowThread(std::promise<platform::ui::WindowHandle>& made);
  platform::ui::LResult WindowProcedure(platform::ui::WindowHandle window, std::uint32_t message,
                                        platform::ui::WParam wparam);
  std::uint32_t RunWatchThread();
  com::HRESULT WaitOnce(std::int32_t timeout_ms);
  com::HRESULT AwaitFinger(modalhub::IMHubDeviceAdapter* adapter, std::int32_t timeout_ms);
  void ReportAdapterErrors(modalhub::IMHubDeviceAdapter* adapter, bool is_error);
  void SetState(WatchState state);
  com::ComPtr<modalhub::IMHubDeviceAdapter> CurrentAdapter();

  std::atomic<platform::ui::WindowHandle> window_{0};
  std::unique_ptr<platform::Thread> window_thread_;
  std::unique_ptr<platform::Thread> watch_thread_;
  std::unique_ptr<platform::Event> start_event_;
  std::atomic<int> state_{0};
  std::atomic<bool> running_{true};
  std::atomic<bool> cancel_{false};
  std::atomic<int> scenario_{2};

  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  com::ComPtr<modalhub::IMHubDeviceAdapter> adapter_;
  std::uint64_t requests_ = 0;
  std::uint64_t taken_ = 0;
  bool watch_ended_ = false;
  std::u16string event_source_;
};

}  // namespace torven
