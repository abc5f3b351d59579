// Winlogon and the system GINA as the classic module's tests need them:
// plain functions (the GINA interface passes function pointers) over one
// script each. Winlogon's dialog runner answers from its script without
// showing anything, or runs the dialog for real when the script says so;
// the system GINA records its SAS calls and answers from its script.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logon/gina/mhub_gina.h"
#include "logon/resources/logon_resources.h"
#include "platform/gina.h"

namespace torven::testing {

namespace wlx = platform::gina;

// WlxDialogBoxParam's script: one answer per dialog run, in order; a
// function may act (store credentials, say) before answering. kRunDialog
// shows the dialog for real.
inline constexpr int kRunDialog = -2;
struct WinlogonScript {
  std::deque<std::function<int()>> answers;
  std::vector<std::uint16_t> templates;  // the dialogs run, in order
  std::vector<std::string> order;        // who heard of a password change
};

struct SystemGinaScript {
  wlx::DWORD version = wlx::kWlxVersion1_4;
  std::vector<wlx::DWORD> logged_out;
  std::vector<wlx::DWORD> locked;
  int welcome_notices = 0;
  int locked_notices = 0;
  std::function<int()> logged_out_answer = [] { return wlx::kWlxSasActionLogon; };
  std::function<int()> locked_answer = [] { return wlx::kWlxSasActionUnlockWorkstation; };
  wlx::PVOID dispatch = nullptr;  // the table the system GINA was given
};

WinlogonScript& Winlogon();
SystemGinaScript& SystemGina();

// Winlogon's table with the dialog runner and the password-change notice.
wlx::WlxDispatch MakeWinlogonDispatch();
// "MSGINA.DLL" with every export.
std::unique_ptr<gina::SystemGinaLibrary> MakeSystemGinaLibrary();

// A negotiated and initialised GINA over the doubles above.
struct InitialisedGina {
  InitialisedGina();

  MHubGina gina;
  wlx::WlxDispatch winlogon = MakeWinlogonDispatch();
  wlx::PVOID context = nullptr;
  GINACOMMON::GinaContext& Context() const { return *static_cast<GINACOMMON::GinaContext*>(context); }

  int LoggedOut(wlx::DWORD sas_type);
};

}  // namespace torven::testing
