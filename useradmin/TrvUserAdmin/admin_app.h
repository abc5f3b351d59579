// CTrvUserAdminApp: the start-up of the administration program. It decides
// whether the program may run on this machine and for this user, reads the
// account and the log switches every dialog uses, lets one copy run per
// logon session (the mutex) and per machine (the lock file), lets an
// administrator in by finger vein or the emergency password, and then runs
// the main window until it closes.
//
// Our COM needs no apartment and no process security to be set up, so the
// start-up has no step for them.
#pragma once

#include <memory>

#include "platform/mutex.h"
#include "platform/mutex_descriptor.h"
#include "platform/result.h"
#include "useradmin/TrvUserAdmin/lock_file.h"
#include "useradmin/utilities/program_state.h"

namespace torven::useradmin {

class CTrvUserAdminApp {
 public:
  CTrvUserAdminApp() = default;
  CTrvUserAdminApp(const CTrvUserAdminApp&) = delete;
  CTrvUserAdminApp& operator=(const CTrvUserAdminApp&) = delete;

  // Runs the whole start-up, the main window and the end; FALSE (0) in
  // every case, as the program ends when it returns.
  int InitInstance();

  // Reads NetAPIRepeatCounter, the running account's names and SID, the
  // computer name and the log switches into the state: 0, or the error of
  // the log switches' read (both switches then 0xFFFFFFFF).
  platform::Win32Error LoadAccountAndLogSettings();

  const ProgramState& state() const { return state_; }
  // The single-instance mutex's descriptor, as start-up built it (tests
  // read it: our named objects keep it as a record).
  const platform::MutexDescriptor& mutex_descriptor() const { return mutex_descriptor_; }

 private:
  // Steps 4 to 12: true when start-up may go on to the authentication.
  bool PassChecks();
  bool CreateSingleInstanceMutex();
  bool AcquireLockFile();
  // Steps 12 and 13 (14 comes with the enrolment wizard): true when an
  // administrator was let in.
  bool AdmitAdministrator();
  bool RunStartupAuthentication();
  void RunMainWindow();

  // Error box 61952 with `code` and `icon`, and a start-up entry of
  // `event_kind` with it when failures are logged.
  void ReportRefusal(std::uint32_t code, std::uint32_t icon, std::uint32_t event_kind);

  ProgramState state_;
  platform::MutexDescriptor mutex_descriptor_;
  std::unique_ptr<platform::Mutex> single_instance_;
  CLockFile lock_file_;
};

}  // namespace torven::useradmin
