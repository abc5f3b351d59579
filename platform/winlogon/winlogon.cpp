// Winlogon's start, its thread's state machine and its SAS window.
#include "platform/winlogon.h"

#include <algorithm>
#include <future>

#include "platform/lsa.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/desktop.h"
#include "platform/ui/timer.h"
#include "platform/ui/ui_driver.h"
#include "platform/winlogon/gina_exports.h"
#include "platform/winlogon/winlogon_dispatch.h"

namespace torven::platform::winlogon {
namespace {

using namespace gina;

// Runs the logon session as a state machine on a thread of its own. Public calls such as Sas and
// Lock only post a command to the SAS window; Handle receives it on the Winlogon thread, ends an
// open dialog if needed and queues what a state has to act on. Run repeats the function of the
// current state, which calls the GINA, waits for a queued command and may change the state.
// Dialogs the GINA opens come back through the dispatch table into RunDialog, which adds the input
// timeout. Start returns only once the GINA has accepted, and the destructor stops and joins the
// thread.
constexpr std::uint32_t kCommandMessage = ui::kWmUser + 0x100;  // wParam the command, lParam its argument
// Tells RunDialog's timer from timers the GINA sets on the same dialog, so a GINA timer must not
// use this id.
constexpr std::uintptr_t kInputTimer = 0x574C;

// Allows one Winlogon per process, since the dispatch table resolves handles against a single
// instance pointer.
std::atomic<bool> running{false};

// A missing key, a missing value and an empty value all lead to the default GINA.
std::u16string GinaName() {
  const Result<registry::Key> key = registry::Key::Open(registry::Hive::kLocalMachine, kWinlogonKey, registry::Access::kRead);
  if (!key) return kDefaultGina;
  Result<std::u16string> name = key->GetString(std::u16string_view(u"GinaDLL"));
  return name && !name->empty() ? *name : std::u16string(kDefaultGina);
}

// The range includes both ends, so an action numbered between power-off and hibernate also counts
// as a shutdown.
bool IsShutdown(int action) {
  return action == kWlxSasActionShutdown || (action >= kWlxSasActionShutdownPowerOff &&
                                             action <= kWlxSasActionShutdownHibernate);
}

}  // namespace

const char* StateName(WinlogonState state) {
  switch (state) {
    case WinlogonState::kStarting: return "starting";
    case WinlogonState::kLoggedOut: return "logged-out";
    case WinlogonState::kLoggedOn: return "logged-on";
    case WinlogonState::kLocked: return "locked";
    case WinlogonState::kShutDown: return "shut-down";
  }
  return "?";
}

// Gives the result an open dialog ends with when a SAS interrupts it. Types without a case of
// their own, Ctrl+Alt+Del among them, become kWlxDlgSas.
int DialogResultOfSas(DWORD sas_type) {
  switch (sas_type) {
    case kWlxSasTypeTimeout: return kWlxDlgInputTimeout;
    case kWlxSasTypeScreenSaverTimeout: return kWlxDlgScreenSaverTimeout;
    case kWlxSasTypeUserLogoff: return kWlxDlgUserLogoff;
    default: return kWlxDlgSas;
  }
}

Result<std::unique_ptr<Winlogon>> Winlogon::Start(DWORD version) {
  if (WlxDispatchEntryCount(version) == 0) return Result<std::unique_ptr<Winlogon>>::Error(kErrorInvalidParameter);
  // The exchange tests and claims the flag in one step, so of two simultaneous calls only one goes
  // on. From here the destructor of `self` clears the flag again, on failure too.
  if (running.exchange(true)) return Result<std::unique_ptr<Winlogon>>::Error(kErrorAlreadyExists);
  std::unique_ptr<Winlogon> self(new Winlogon);
  // Must come before the thread starts: the GINA may call the dispatch table during WlxInitialize,
  // and its handle resolves only once the instance is set.
  WinlogonDispatch::SetInstance(self.get());
  std::promise<Status> started;
  Winlogon* winlogon = self.get();
  // Capturing `started` by reference works because Start blocks until its value is set. The
  // outcome is copied to `run` first, so nothing after set_value touches Start's stack.
  self->thread_ = std::thread([winlogon, version, &started] {
    const Status initialised = winlogon->Initialise(version);
    const bool run = initialised.ok();
    started.set_value(initialised);  // `started` is gone after this
    if (run) winlogon->Run();
  });
  const Status initialised = started.get_future().get();
  if (!initialised) {
    // After this join the destructor finds no thread to stop and only clears the instance and the
    // flag.
    self->thread_.join();
    return Result<std::unique_ptr<Winlogon>>::Error(initialised.error());
  }
  return self;
}

// The stop command goes through the window, so it is also handled while a dialog's loop is
// running. The join comes before the instance is cleared, because the GINA may use its handle
// until the thread ends.
Winlogon::~Winlogon() {
  if (thread_.joinable()) {
    Post(Command::kStop);
    thread_.join();
  }
  WinlogonDispatch::SetInstance(nullptr);
  running = false;
}

// Runs on the new thread, so that the SAS window belongs to it and its message loops receive the
// commands. The thread id later lets EndDialogs recognise this thread's dialogs.
Status Winlogon::Initialise(DWORD version) {
  thread_id_ = CurrentThreadId();
  winlogon_version_ = version;
  ui::WindowSpec spec;
  spec.class_name = u"SAS window class";
  spec.text = u"SAS window";
  spec.style = ui::kWsPopup;
  Result<ui::WindowHandle> window = ui::CreateWindow(spec, [this](ui::WindowHandle, std::uint32_t message,
                                                                  ui::WParam wparam, ui::LParam lparam) {
    if (message == kCommandMessage) Handle(static_cast<Command>(wparam), static_cast<DWORD>(lparam));
    return ui::LResult{0};
  });
  if (!window) return window.error();
  sas_window_ = *window;

  Result<std::unique_ptr<Module>> module = Module::Load(GinaName());
  if (!module) return module.error();
  // The module is kept in a member because the bound exports are functions inside it and need it
  // loaded.
  module_ = std::move(*module);
  Result<GinaExports> exports = GinaExports::Bind(*module_);
  if (!exports) return exports.error();
  gina_ = std::make_unique<GinaExports>(*exports);

  // The GINA may answer with a lower version than offered, but not a higher one. With 1.3 offered
  // (0x10003), an answer of 1.4 (0x10004) is refused.
  if (!gina_->WlxNegotiate(version, &gina_version_) || gina_version_ > version || gina_version_ < kWlxVersion1_0) {
    return kErrorGinaRefused;
  }
  Note("WlxNegotiate " + std::to_string(gina_version_ >> 16) + "." + std::to_string(gina_version_ & 0xFFFF));
  dispatch_ = WinlogonDispatch::Table();
  char16_t window_station[] = u"WinSta0";
  // `this` becomes the handle the GINA passes back in its dispatch calls. The table is a member
  // because the GINA keeps the pointer to it, and context_ receives the value handed to the later
  // exports.
  if (!gina_->WlxInitialize(window_station, this, nullptr, &dispatch_, &context_)) return kErrorGinaRefused;
  Note("WlxInitialize");
  return kSuccess;
}

// Each state function makes one pass. If it returns without changing the state, the next round
// enters it again, which shows the notice anew when logged out or locked.
void Winlogon::Run() {
  state_ = WinlogonState::kLoggedOut;
  while (!stopping_) {
    switch (state_.load()) {
      case WinlogonState::kLoggedOut: LoggedOut(); break;
      case WinlogonState::kLoggedOn: LoggedOn(); break;
      case WinlogonState::kLocked: Locked(); break;
      default: return;
    }
  }
}

void Winlogon::Sas(DWORD sas_type) { Post(Command::kSas, sas_type); }
void Winlogon::Lock() { Post(Command::kLock); }
void Winlogon::Logoff() { Post(Command::kLogoff); }
void Winlogon::Disconnect() { Post(Command::kDisconnect); }
void Winlogon::Reconnect() { Post(Command::kReconnect); }

// Posting does not wait, so callers on other threads return before the command is handled.
void Winlogon::Post(Command command, DWORD argument) {
  (void)ui::PostMessage(sas_window_, kCommandMessage, static_cast<ui::WParam>(command), argument);
}

// Called from whichever loop is pumping messages, possibly a dialog's inside a GINA call. It
// therefore queues commands instead of running state functions, which would nest.
void Winlogon::Handle(Command command, DWORD argument) {
  switch (command) {
    case Command::kSas:
      EndDialogs(DialogResultOfSas(argument), false);
      // During a notice or a wait, a SAS is a new request and is kept. With another dialog open,
      // such as the logon dialog, it only ends that dialog.
      if (waiting_ || in_notice_) queued_.emplace_back(command, argument);
      return;
    case Command::kLogoff:
      EndDialogs(kWlxDlgUserLogoff, false);
      queued_.emplace_back(command, argument);
      return;
    case Command::kLock:
      // Leaves open dialogs alone, so the lock takes effect when LoggedOn next waits. The other
      // states drop it.
      queued_.emplace_back(command, argument);
      return;
    case Command::kDisconnect:
    case Command::kReconnect: {
      const bool disconnect = command == Command::kDisconnect;
      const auto notify = disconnect ? gina_->WlxDisconnectNotify : gina_->WlxReconnectNotify;
      // These notifications need version 1.4, and the export may be absent even then.
      if (gina_version_ < kWlxVersion1_4 || notify == nullptr) return;
      notify(context_);
      Note(disconnect ? "WlxDisconnectNotify" : "WlxReconnectNotify");
      return;
    }
    case Command::kStop:
      // Set before the dialogs end, so that a GINA that answers by opening another one gets
      // kWlxDlgUserLogoff from RunDialog at once.
      stopping_ = true;
      EndDialogs(kWlxDlgUserLogoff, true);
      return;
  }
}

std::optional<std::pair<Winlogon::Command, DWORD>> Winlogon::WaitForCommand() {
  waiting_ = true;
  ui::Message message;
  // The queue is checked before GetMessage blocks, because a SAS that ended the notice is already
  // in it.
  while (!stopping_ && queued_.empty()) {
    if (!ui::GetMessage(message)) break;
    ui::DispatchMessage(message);
  }
  waiting_ = false;
  if (stopping_ || queued_.empty()) return std::nullopt;
  const auto command = queued_.front();
  queued_.erase(queued_.begin());
  return command;
}

bool Winlogon::EndDialogs(int result, bool all) {
  std::vector<ui::WindowHandle> dialogs;
  for (const ui::WindowHandle window : ui::TopLevelWindows()) {
    const auto info = ui::GetWindowInfo(window);
    if (info && info->thread_id == thread_id_ && info->class_name == ui::kDialogClass) dialogs.push_back(window);
  }
  if (dialogs.empty()) return false;
  // Keeps only the last window, taken as the newest, as in TopWindow. The empty case has returned
  // above, so `end() - 1` is valid.
  if (!all) dialogs.erase(dialogs.begin(), dialogs.end() - 1);
  for (const ui::WindowHandle dialog : dialogs) (void)ui::EndDialog(dialog, result);
  return true;
}

// Puts a wrapper around the GINA's procedure that ends the dialog after a time without input, then
// blocks in `show` until the dialog closes.
int Winlogon::RunDialog(std::uint32_t dialog_id, const std::function<ui::LResult(ui::DialogProcedure)>& show,
                        DlgProc procedure) {
  if (stopping_) return kWlxDlgUserLogoff;
  // Read once per dialog, so a later WlxSetTimeout affects the next one. 120 seconds become 120000
  // ms; 0 means no timeout.
  const std::uint32_t timeout_ms = timeout_seconds_.load() * 1000;
  const auto restart_timer = [timeout_ms](ui::WindowHandle dialog) {
    // Setting a timer with the same id again restarts its countdown.
    if (timeout_ms != 0) (void)ui::SetTimer(dialog, kInputTimer, timeout_ms);
  };
  ui::DialogProcedure wrapped = [this, procedure, restart_timer](ui::WindowHandle dialog, std::uint32_t message,
                                                                 ui::WParam wparam, ui::LParam lparam) -> ui::LResult {
    switch (message) {
      case ui::kWmInitDialog:
        restart_timer(dialog);
        // Catches a stop handled before this dialog existed, when EndDialogs had nothing to close.
        if (stopping_) (void)ui::EndDialog(dialog, kWlxDlgUserLogoff);
        break;
      case ui::kWmTimer:
        // Other timers go on to the GINA's procedure.
        if (wparam != kInputTimer) break;
        (void)ui::KillTimer(dialog, kInputTimer);
        (void)ui::EndDialog(dialog, kWlxDlgInputTimeout);
        return 1;
      case ui::kWmCommand:
      case ui::kWmNotify:
        restart_timer(dialog);  // the person did something
        break;
      default:
        break;
    }
    return procedure(dialog, message, wparam, lparam);
  };
  const int result = static_cast<int>(show(std::move(wrapped)));
  Note("dialog " + std::to_string(dialog_id) + " -> " + std::to_string(result));
  return result;
}

void Winlogon::LoggedOut() {
  // Marks the notice so that Handle queues the SAS that ends it.
  in_notice_ = true;
  gina_->WlxDisplaySASNotice(context_);
  in_notice_ = false;
  const auto command = WaitForCommand();
  if (!command || command->first != Command::kSas) return;
  Luid logon_id;
  DWORD options = 0;
  HANDLE token = nullptr;
  WlxMprNotifyInfo mpr_info;
  PVOID profile = nullptr;
  const int action = gina_->WlxLoggedOutSAS(context_, command->second, &logon_id, nullptr, &options, &token,
                                            &mpr_info, &profile);
  Note("WlxLoggedOutSAS " + std::to_string(command->second) + " -> " + std::to_string(action));
  if (stopping_) return;
  if (action == kWlxSasActionLogon) {
    // Writable arrays, because the export takes non-const strings.
    char16_t desktop[] = u"WinSta0\\Default";
    char16_t script[] = u"";
    gina_->WlxActivateUserShell(context_, desktop, script, nullptr);
    Note("WlxActivateUserShell");
    state_ = WinlogonState::kLoggedOn;
  } else if (IsShutdown(action)) {
    ShutDown(action);
  }
}

void Winlogon::LoggedOn() {
  const auto command = WaitForCommand();
  if (!command) return;
  switch (command->first) {
    case Command::kLock:
      // Outside requests become the same actions the GINA can return, so both take one path.
      LoggedOnAction(kWlxSasActionLockWorkstation);
      return;
    case Command::kLogoff:
      LoggedOnAction(kWlxSasActionLogoff);
      return;
    case Command::kSas: {
      const int action = gina_->WlxLoggedOnSAS(context_, command->second, nullptr);
      Note("WlxLoggedOnSAS " + std::to_string(command->second) + " -> " + std::to_string(action));
      if (!stopping_) LoggedOnAction(action);
      return;
    }
    default:
      return;
  }
}

// The GINA can veto a lock, a logoff or a shutdown; only a forced logoff skips the question. A
// shutdown logs the user off first. Other actions change nothing.
void Winlogon::LoggedOnAction(int action) {
  if (action == kWlxSasActionLockWorkstation) {
    if (!gina_->WlxIsLockOk(context_)) return;
    // The LSA unlocks only the user whose logon it holds locked.
    (void)lsa::LockWorkstation(CurrentSessionId());
    state_ = WinlogonState::kLocked;
    Note("locked");
  } else if (action == kWlxSasActionForceLogoff || (action == kWlxSasActionLogoff && gina_->WlxIsLogoffOk(context_))) {
    LogOffUser();
  } else if (IsShutdown(action) && gina_->WlxIsLogoffOk(context_)) {
    LogOffUser();
    ShutDown(action);
  }
}

// Unlike LoggedOnAction, this does not ask WlxIsLogoffOk before a logoff or shutdown. Any other
// result leaves the state locked.
void Winlogon::Locked() {
  in_notice_ = true;
  gina_->WlxDisplayLockedNotice(context_);
  in_notice_ = false;
  const auto command = WaitForCommand();
  if (!command || command->first != Command::kSas) return;
  const int action = gina_->WlxWkstaLockedSAS(context_, command->second);
  Note("WlxWkstaLockedSAS " + std::to_string(command->second) + " -> " + std::to_string(action));
  if (stopping_) return;
  if (action == kWlxSasActionUnlockWorkstation) {
    state_ = WinlogonState::kLoggedOn;
  } else if (action == kWlxSasActionLogoff || action == kWlxSasActionForceLogoff) {
    LogOffUser();
  } else if (IsShutdown(action)) {
    LogOffUser();
    ShutDown(action);
  }
}

// The GINA is told before the LSA drops the logon.
void Winlogon::LogOffUser() {
  gina_->WlxLogoff(context_);
  (void)lsa::Logoff(CurrentSessionId());
  Note("WlxLogoff");
  state_ = WinlogonState::kLoggedOut;
}

// Stores the type before the state, so a thread that sees kShutDown can already read it. The state
// also replaces the kLoggedOut that LogOffUser may just have set.
void Winlogon::ShutDown(int shutdown_type) {
  gina_->WlxShutdown(context_, static_cast<DWORD>(shutdown_type));
  Note("WlxShutdown " + std::to_string(shutdown_type));
  {
    std::lock_guard lock(mutex_);
    shutdown_type_ = shutdown_type;
  }
  state_ = WinlogonState::kShutDown;
  stopping_ = true;
}

// False after a shutdown, when the thread leaves its loop and there is no input left to wait for.
bool Winlogon::Settle() const {
  return state_ != WinlogonState::kShutDown && ui::WaitForInputIdle(thread_id_, ui::kDriverPatienceMs);
}

ui::WindowHandle Winlogon::TopWindow() const {
  ui::WindowHandle newest = 0;
  for (const ui::WindowHandle window : ui::TopLevelWindows()) {
    const auto info = ui::GetWindowInfo(window);
    if (info && info->thread_id == thread_id_ && info->Visible()) newest = window;
  }
  return newest;
}

std::optional<int> Winlogon::ShutdownType() const {
  std::lock_guard lock(mutex_);
  return shutdown_type_;
}

std::vector<std::string> Winlogon::Journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

// Takes the lock itself, which is why ShutDown notes its line before locking the same mutex.
void Winlogon::Note(std::string line) {
  std::lock_guard lock(mutex_);
  journal_.push_back(std::move(line));
}

}  // namespace torven::platform::winlogon
