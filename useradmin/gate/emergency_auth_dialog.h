// CEmergencyAuthDlg (dialog 161): lets the administrator into the program
// with the emergency password instead of a finger, after the start-up
// authentication was left with its hot key. The typed password is checked
// against EMKEY the way the logon modules check it (VerifyEmergencyKey,
// constant time). Each failure clears the field and the dialog stays: the
// number of attempts is not limited, as the logon modules do not limit it
// either.
#pragma once

#include "platform/ui/dialog_logo.h"
#include "platform/ui/window.h"
#include "useradmin/gate/gate_events.h"
#include "useradmin/utilities/program_state.h"

namespace torven::useradmin {

class CEmergencyAuthDlg {
 public:
  CEmergencyAuthDlg(const ProgramState& state, platform::ui::WindowHandle parent);
  CEmergencyAuthDlg(const CEmergencyAuthDlg&) = delete;
  CEmergencyAuthDlg& operator=(const CEmergencyAuthDlg&) = delete;

  // Modal: IDOK when the typed password matched, IDCANCEL when the
  // administrator gave up; -1 when the dialog could not be made.
  platform::ui::LResult DoModal();

 private:
  platform::ui::LResult Procedure(platform::ui::WindowHandle dialog, std::uint32_t message, platform::ui::WParam wparam,
                                  platform::ui::LParam lparam);
  void OnInitDialog();
  void OnOK();
  void OnDestroy();

  GateEvents events_;
  platform::ui::WindowHandle parent_;
  platform::ui::WindowHandle window_ = 0;
  platform::ui::DialogLogo logo_;
};

}  // namespace torven::useradmin
