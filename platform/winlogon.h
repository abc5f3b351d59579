// Winlogon: the program that owns the secure desktop and drives a GINA
// module through the logon life of a workstation.
//
// It loads the GINA that the Winlogon key's "GinaDLL" value names (default
// "MSGINA.DLL", a bare name meaning the machine's modules folder), binds
// its exports, negotiates the interface version and initialises it with
// Winlogon's dispatch table. Then, on a thread of its own, it runs the
// states of the workstation:
//
//   logged out: the GINA shows its welcome notice; a SAS goes to
//               WlxLoggedOutSAS; a logon activates the user's shell;
//   logged on:  a SAS goes to WlxLoggedOnSAS, which may lock, log off or
//               shut down; the person may lock or log off directly;
//   locked:     the GINA shows its locked notice; a SAS goes to
//               WlxWkstaLockedSAS, which may unlock or force a logoff
//               (the LSA holds the session's logon locked meanwhile, and a
//               logoff ends that logon);
//   shut down:  after WlxShutdown; the thread has ended.
//
// Every GINA call runs on that thread. Commands (SAS, lock, logoff,
// disconnect, reconnect) come from any thread as messages to Winlogon's
// hidden SAS window, so they also arrive while a GINA dialog runs its
// modal loop: a SAS ends the GINA's newest dialog with Winlogon's result
// (101 for a SAS, 102 for a time-out, 103 for the screen saver, 104 for a
// logoff), and is handed to the state machine only while a notice shows or
// Winlogon is waiting for one.
//
// Dialogs that the GINA runs through the dispatch table are modal dialogs
// of the window system on Winlogon's thread; the time-out set with
// WlxSetTimeout ends them with 102 on the injectable clock unless the person
// does something meanwhile.
//
// One Winlogon per process, as there is one per session.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gina.h"
#include "platform/module_loader.h"
#include "platform/result.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace torven::platform::winlogon {

using gina::DWORD;

enum class WinlogonState { kStarting, kLoggedOut, kLoggedOn, kLocked, kShutDown };
const char* StateName(WinlogonState state);

// Where the GINA is named.
inline constexpr char kWinlogonKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
inline constexpr char kGinaDllValue[] = "GinaDLL";
inline constexpr char16_t kDefaultGina[] = u"MSGINA.DLL";

// Start's errors beyond the module loader's (126, 11) and 127 for a
// missing export.
inline constexpr Win32Error kErrorGinaRefused = 1114;  // ERROR_DLL_INIT_FAILED: negotiation or initialisation said no

// The dialog result for a SAS of `sas_type` ending a GINA dialog.
int DialogResultOfSas(DWORD sas_type);

class GinaExports;

class Winlogon {
 public:
  // Loads, negotiates (offering `version`) and initialises the GINA, and
  // starts the state machine in the logged-out state. 183 while another
  // Winlogon runs in this process; 87 for a version outside 1.0 to 1.4;
  // 1114 when the GINA refuses the version, answers one above the offered
  // one, or fails to initialise.
  [[nodiscard]] static Result<std::unique_ptr<Winlogon>> Start(DWORD version = gina::kWlxCurrentVersion);

  // Ends the GINA's dialogs (as a logoff would) and stops the thread.
  ~Winlogon();
  Winlogon(const Winlogon&) = delete;
  Winlogon& operator=(const Winlogon&) = delete;

  // A secure attention sequence of `sas_type` (kWlxSasTypeCtrlAltDel for
  // Ctrl+Alt+Del).
  void Sas(DWORD sas_type);
  // The person locks the workstation or logs off (while logged on).
  void Lock();
  void Logoff();
  // The session's client goes away or comes back (told to a 1.4 GINA).
  void Disconnect();
  void Reconnect();

  WinlogonState State() const { return state_.load(); }
  // Waits until Winlogon's thread is idle in a message loop: a dialog or
  // Winlogon itself waiting for the next command. False when it has ended.
  bool Settle() const;
  std::uint32_t ThreadId() const { return thread_id_; }
  // The newest visible top-level window of Winlogon's thread, or 0.
  ui::WindowHandle TopWindow() const;

  // The GINA's answer to the negotiation.
  DWORD GinaVersion() const { return gina_version_; }
  // The shutdown type given to WlxShutdown, once the GINA chose one.
  std::optional<int> ShutdownType() const;
  // What Winlogon was told through its dispatch table and what it did, one
  // line each ("WlxActivateUserShell", "dialog 1500 -> 101",
  // "WlxChangePasswordNotify CORP\alice", ...), oldest first.
  std::vector<std::string> Journal() const;

 private:
  friend class DispatchEntries;
  enum class Command : std::uint32_t { kSas, kLock, kLogoff, kDisconnect, kReconnect, kStop };

  Winlogon() = default;
  Status Initialise(DWORD version);
  void Run();
  void Post(Command command, DWORD argument = 0);
  // The SAS window's handling of a command, on Winlogon's thread.
  void Handle(Command command, DWORD argument);
  // Waits on Winlogon's thread for a queued command; nothing once stopping.
  std::optional<std::pair<Command, DWORD>> WaitForCommand();
  // Ends the newest of the dialogs of Winlogon's thread (all of them with
  // `all`) with `result`; false when there was none.
  bool EndDialogs(int result, bool all);
  // Runs a GINA dialog through `show` with Winlogon's handling around its
  // procedure (time-out, a stop on its way); journals "dialog ID -> RESULT".
  int RunDialog(std::uint32_t dialog_id, const std::function<ui::LResult(ui::DialogProcedure)>& show,
                gina::DlgProc procedure);

  void LoggedOut();
  void LoggedOn();
  void Locked();
  void LoggedOnAction(int action);
  void LogOffUser();
  void ShutDown(int shutdown_type);
  void Note(std::string line);

  std::unique_ptr<Module> module_;
  std::unique_ptr<GinaExports> gina_;
  gina::WlxDispatch dispatch_{};
  void* context_ = nullptr;
  DWORD winlogon_version_ = 0;
  DWORD gina_version_ = 0;

  std::thread thread_;
  std::uint32_t thread_id_ = 0;
  ui::WindowHandle sas_window_ = 0;
  std::atomic<WinlogonState> state_{WinlogonState::kStarting};
  std::atomic<bool> stopping_{false};
  // Winlogon's thread only:
  bool in_notice_ = false;
  bool waiting_ = false;
  std::vector<std::pair<Command, DWORD>> queued_;
  std::atomic<std::uint32_t> timeout_seconds_{0};

  mutable std::mutex mutex_;  // guards the journal and the shutdown type
  std::vector<std::string> journal_;
  std::optional<int> shutdown_type_;
};

}  // namespace torven::platform::winlogon
