/*
 * Watches for a finger on a device adapter in the background and calls hooks when one is detected,
 * a wait fails or the session is suspended or resumed. Start creates two threads: one owns a
 * window and turns system messages into suspend and resume requests, the other sleeps on an event
 * until StartWatching asks for a watch. StopWatching cancels the wait through the shared adapter,
 * and Shutdown ends both threads. The mutex guards the adapter, the request counters and the event
 * source, while `changed_` announces state changes and accepted requests.
 */
#include "logon/common/finger_watcher/finger_watcher.h"

#include "common/settings/setting.h"
#include "logon/common/auth_run/provider_errors.h"
#include "logon/common/finger_watcher/watch_window.h"
#include "logon/common/module_resources.h"
#include "logon/common/settings/gina_setting.h"
#include "platform/clock.h"
#include "platform/com/creation.h"
#include "platform/ui/desktop.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"

namespace torven {

using com::HRESULT;
using modalhub::IMHubDeviceAdapter;
namespace ui = platform::ui;

namespace {

constexpr std::uintptr_t kTimerId = 1;
constexpr std::uint32_t kForegroundCheckMs = 1000;
constexpr std::uint32_t kCancelRetryMs = 100;
constexpr ui::WParam kPbtResumeSuspend = 7;
constexpr ui::WParam kPbtResumeAutomatic = 18;
constexpr std::uint32_t kLogBitLogon = 0x2;
constexpr std::uint32_t kLogBitUnlock = 0x8;
constexpr std::uint32_t kWarningEventId = 0x80000000;

}  // namespace

CFingerWatcher::CFingerWatcher() : create_adapter(CreateConfiguredAdapter) {}

CFingerWatcher::~CFingerWatcher() { Shutdown(); }

// The order matters. `running_` goes false first so that the watch thread leaves its loop once
// awake, and the event is set after StopWatching because that call may reset it. Without the
// signal an idle thread would sleep on and the join would never return. Neither of the two threads
// may call this, as it would wait for its own end.
void CFingerWatcher::Shutdown() {
  running_.store(false);
  StopWatching();
  if (start_event_) start_event_->Set();
  if (watch_thread_) watch_thread_->Wait(platform::kInfinite);
  if (const ui::WindowHandle window = window_.load(); window != 0) {
    static_cast<void>(ui::PostMessage(window, kStopWindow, 0, 0));
  }
  if (window_thread_) window_thread_->Wait(platform::kInfinite);
  window_thread_.reset();
  watch_thread_.reset();
}

HRESULT CFingerWatcher::CreateConfiguredAdapter(com::ComPtr<IMHubDeviceAdapter>* adapter) {
  std::u16string prog_id;
  const MHub::ProviderSetting provider(u"ModalHub.TorvenModalityProvider");
  if (provider.GetStringValue(u"DEV_ADP", prog_id) != platform::kSuccess || prog_id.empty()) {
    prog_id = u"ModalHub.AutoTorvenDeviceAdapter";
  }
  return com::CreateInstanceByProgId(prog_id.c_str(), com::CLSCTX_ALL, IMHubDeviceAdapter::kIid,
                                     adapter->ReceiveVoid());
}

void CFingerWatcher::SetEventSource(std::u16string source) {
  const std::lock_guard lock(mutex_);
  event_source_ = std::move(source);
}

HRESULT CFingerWatcher::Start() {
  auto event = platform::Event::Create(platform::EventReset::kAuto, false);
  if (!event) return com::HRESULT_FROM_WIN32(event.error());
  start_event_ = std::move(*event);

  // The window thread holds this promise by reference, so Start has to stay here until it is
  // answered. RunWindowThread sets a value on its failure path as well, or Start would block
  // forever.
  std::promise<ui::WindowHandle> made;
  std::future<ui::WindowHandle> window = made.get_future();
  auto window_thread = platform::Thread::Start([this, &made] { return RunWindowThread(made); });
  if (!window_thread) return com::HRESULT_FROM_WIN32(window_thread.error());
  window_thread_ = std::move(*window_thread);
  // The window thread's own window, never a search that could find another's.
  if (window.get() == 0) return com::E_FAIL;

  if (watch_thread_) return com::S_OK;
  auto watch_thread = platform::Thread::Start([this] { return RunWatchThread(); });
  if (!watch_thread) return com::HRESULT_FROM_WIN32(watch_thread.error());
  watch_thread_ = std::move(*watch_thread);
  return com::S_OK;
}

std::uint32_t CFingerWatcher::RunWindowThread(std::promise<ui::WindowHandle>& made) {
  // Windows delivers a window's messages to the thread that created it, so creation and message
  // loop must share this thread.
  auto created = ui::CreateWindow(logon::WatchWindowSpec(kClassName), [this](ui::WindowHandle window, std::uint32_t message, ui::WParam wparam,
                                               ui::LParam) { return WindowProcedure(window, message, wparam); });
  if (!created || !ui::SetTimer(*created, kTimerId, kForegroundCheckMs)) {
    made.set_value(0);
    return 0;
  }
  const ui::OwnedWindow window(*created);
  // Stored before the promise is answered, so that once Start has returned, Shutdown finds a
  // window to post its stop request to.
  window_.store(*created);
  made.set_value(*created);
  ui::Message message;
  while (ui::GetMessage(message)) {
    ui::DispatchMessage(message);
    if (message.message == kStopWindow) break;
    if (message.message == kSuspend) OnSuspend();
    if (message.message == kResume) OnResume();
  }
  window_.store(0);
  return 0;
}

ui::LResult CFingerWatcher::WindowProcedure(ui::WindowHandle window, std::uint32_t message, ui::WParam wparam) {
  // Requests are posted rather than handled here, which lets the procedure answer the system at
  // once. The hooks run later, from the loop in RunWindowThread.
  auto post = [window](std::uint32_t request) { static_cast<void>(ui::PostMessage(window, request, 0, 0)); };
  switch (message) {
    case ui::kWmClose:
      static_cast<void>(ui::ShowWindow(window, false));
      post(kStopWindow);
      break;
    case ui::kWmQueryEndSession:
      post(kSuspend);
      break;
    case ui::kWmTimer:
      if (ui::GetForegroundWindow() == 0) {
        // Ends the one-second check, so a lasting lack of a foreground window does not post
        // kSuspend again on every tick.
        static_cast<void>(ui::KillTimer(window, kTimerId));
        post(kSuspend);
      }
      break;
    case ui::kWmPowerBroadcast:
      // Windows may send more than one of these for a single sleep or wake, so OnSuspend and
      // OnResume must tolerate being called repeatedly.
      if (wparam == ui::kPbtQuerySuspend || wparam == ui::kPbtQueryStandby || wparam == ui::kPbtSuspend ||
          wparam == ui::kPbtStandby) {
        post(kSuspend);
      } else if (wparam == kPbtResumeSuspend || wparam == kPbtResumeAutomatic) {
        post(kResume);
      }
      break;
    default:
      break;
  }
  return 0;
}

std::uint32_t CFingerWatcher::RunWatchThread() {
  SetState(WatchState::kIdle);
  while (running_.load()) {
    start_event_->Wait(platform::kInfinite);
    {
      const std::lock_guard lock(mutex_);
      // Accepts all requests made so far at once: if 3, 4 and 5 arrived before this wake-up,
      // `taken_` becomes 5 and one watch serves them all.
      taken_ = requests_;
    }
    changed_.notify_all();
    // Shutdown sets the same event, so a wake-up is not proof of a watch request.
    if (!running_.load()) break;
    SetState(WatchState::kWatching);
    const HRESULT hr = WaitOnce(0);
    start_event_->Reset();
    if (com::FAILED(hr)) {
      // A cancelled wait ends as E_ABORT and counts as a normal return to idle, not as a failure.
      SetState(hr == com::E_ABORT ? WatchState::kIdle : WatchState::kFailed);
    } else {
      // Idle must be set before the hook runs. Otherwise a StartWatching call made in the hook
      // would see kWatching and do nothing. Such a call must not ask to wait, because this very
      // thread would have to accept the request.
      SetState(WatchState::kIdle);
      OnFingerDetected();
    }
  }
  {
    const std::lock_guard lock(mutex_);
    // Releases a StartWatching caller whose request will no longer be taken.
    watch_ended_ = true;
  }
  changed_.notify_all();
  return 0;
}

void CFingerWatcher::SetState(WatchState state) {
  {
    // The state is atomic, yet it is stored under the mutex. A waiter that has just tested its
    // condition and is about to sleep could otherwise miss the notification.
    const std::lock_guard lock(mutex_);
    state_.store(static_cast<int>(state));
  }
  changed_.notify_all();
}

com::ComPtr<IMHubDeviceAdapter> CFingerWatcher::CurrentAdapter() {
  // The returned copy holds its own reference, so the adapter stays alive for the caller even if
  // WaitOnce drops the shared one meanwhile.
  const std::lock_guard lock(mutex_);
  return adapter_;
}

HRESULT CFingerWatcher::WaitOnce(std::int32_t timeout_ms) {
  if (!running_.load()) return com::E_FAIL;
  if (cancel_.load()) return com::E_ABORT;
  com::ComPtr<IMHubDeviceAdapter> adapter;
  HRESULT hr = create_adapter(&adapter);
  if (com::SUCCEEDED(hr) && !adapter) hr = com::E_POINTER;
  if (com::FAILED(hr)) return hr;
  {
    // Published before Open, so that StopWatching can already reach the adapter while it is being
    // opened.
    const std::lock_guard lock(mutex_);
    adapter_ = adapter;
  }
  hr = adapter->Open();
  if (com::SUCCEEDED(hr)) hr = AwaitFinger(adapter.get(), timeout_ms);
  const std::lock_guard lock(mutex_);
  adapter_ = com::ComPtr<IMHubDeviceAdapter>();
  return hr;
}

// Loops until the wait ends for good. S_OK means a finger, and Close then decides the result;
// E_ABORT is passed on without a report. S_FALSE is reported and waited through. An unexpected
// success code such as 2 becomes E_FAIL, since the watch thread would otherwise take it for a
// finger.
HRESULT CFingerWatcher::AwaitFinger(IMHubDeviceAdapter* adapter, std::int32_t timeout_ms) {
  for (;;) {
    const HRESULT hr = adapter->WaitForDetectFinger(timeout_ms);
    if (hr == com::S_OK) return adapter->Close();
    if (hr == com::E_ABORT) return hr;
    if (hr != com::S_FALSE) {
      ReportAdapterErrors(adapter, true);
      return com::FAILED(hr) ? hr : com::E_FAIL;
    }
    // A capture attempt ended with an error the adapter kept: say so and wait on.
    ReportAdapterErrors(adapter, false);
  }
}

void CFingerWatcher::ReportAdapterErrors(IMHubDeviceAdapter* adapter, bool is_error) {
  com::ComPtr<modalhub::IMHubDispatchCollection> errors;
  std::u16string text;
  if (com::FAILED(adapter->get_Errors(errors.Receive())) || !errors) return;
  // CollectErrorTexts answers S_FALSE for an empty collection, which passes here, so the hook must
  // cope with an empty text.
  if (com::SUCCEEDED(GetErrorsText(errors.get(), text))) OnWatchFailure(is_error, text);
}

HRESULT CFingerWatcher::StartWatching(bool wait) {
  cancel_.store(false);
  if (state() == WatchState::kWatching) return com::S_OK;
  std::uint64_t request = 0;
  {
    const std::lock_guard lock(mutex_);
    request = ++requests_;
  }
  if (start_event_) start_event_->Set();
  if (wait && watch_thread_) {
    std::unique_lock lock(mutex_);
    // Waits for the request to be taken, not for a finger. Request 4 sleeps while `taken_` is 3
    // and continues at 4 or above.
    changed_.wait(lock, [&] { return taken_ >= request || watch_ended_; });
  }
  return com::S_OK;
}

// Returns only once the watch has left kWatching. It must therefore not be called on the watch
// thread during a wait, for example from OnWatchFailure, which would then wait for itself.
HRESULT CFingerWatcher::StopWatching() {
  // Set before the state is tested, so a watch that has not yet made its adapter gives up at the
  // start of WaitOnce.
  cancel_.store(true);
  if (state() != WatchState::kWatching) return com::S_OK;
  HRESULT result = com::S_OK;
  do {
    if (start_event_) start_event_->Reset();
    if (const auto adapter = CurrentAdapter()) {
      result = adapter->CancelWaitForDetectFinger();
      if (com::SUCCEEDED(result)) break;
    }
    // No wait to cancel yet: the adapter is being made or opened.
    platform::clock::Sleep(kCancelRetryMs);
  } while (state() == WatchState::kWatching);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return state() != WatchState::kWatching; });
  return result;
}

HRESULT CFingerWatcher::GetErrorsText(modalhub::IMHubDispatchCollection* errors, std::u16string& text) {
  return logon::CollectErrorTexts(errors, text);
}

HRESULT CFingerWatcher::GetErrorText(modalhub::IMHubError* error, std::u16string& text) {
  return logon::GetErrorItemText(error, text);
}

bool CFingerWatcher::IsEventEnabled() {
  // Read anew for each event, so a changed setting applies from the next one. With bits 0x2,
  // scenario 2 is logged and scenario 3 is not.
  const std::uint32_t bits = LogSetting().GetLogGinaSetting();
  switch (scenario_.load()) {
    case 2: return (bits & kLogBitLogon) != 0;
    case 3: return (bits & kLogBitUnlock) != 0;
    default: return false;
  }
}

void CFingerWatcher::ReportEvent(platform::EventType type, std::uint32_t event_id, const std::u16string& text) {
  if (!IsEventEnabled()) return;
  std::u16string source;
  {
    const std::lock_guard lock(mutex_);
    // Copied so that the mutex is not held while the event is registered and written.
    source = event_source_;
  }
  auto registered = platform::EventSource::Register(source);
  if (!registered) return;
  const std::u16string strings[] = {text};
  static_cast<void>(registered->Report(type, 0, event_id, strings));
}

void CFingerWatcher::ReportWatchFailure(bool is_error, const std::u16string& text, std::uint32_t paused_id,
                                        std::uint32_t stopped_id) {
  // `is_error` picks only the wording; both cases are logged as warnings.
  std::u16string message = logon::LoadModuleString(is_error ? stopped_id : paused_id);
  if (!text.empty()) message.append(u"\n").append(text);
  ReportEvent(platform::EventType::kWarning, kWarningEventId, message);
}

}  // namespace torven
