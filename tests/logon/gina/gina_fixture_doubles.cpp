/*
 * Plays both neighbours of the GINA under test, Winlogon and the system GINA. A function pointer
 * carries no state, so the functions here reach their script through Winlogon() or SystemGina(),
 * take answers from it and record calls in it. InitialisedGina resets both scripts, hands the GINA
 * a loader for the fake library, then negotiates and initialises it. A test must therefore write
 * its script after constructing an InitialisedGina. The scripts are shared by the whole process,
 * so a second InitialisedGina would wipe what the first one recorded.
 */
#include "tests/logon/gina/gina_fixture_doubles.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/dialog.h"

namespace torven::testing {
namespace {

namespace ui = platform::ui;

// The template number is recorded before the answers are looked at, so a dialog nobody scripted
// still shows up in templates and returns 0. With answers 1648 and 145 queued, the first run
// returns 1648, the second 145 and a third 0.
int DialogBoxParam(wlx::HANDLE, wlx::HINSTANCE instance, wlx::PCWSTR name, wlx::HWND owner, wlx::DlgProc procedure,
                   wlx::LPARAM parameter) {
  WinlogonScript& script = Winlogon();
  const std::uint16_t id = wlx::ResourceNumber(name);
  script.templates.push_back(id);
  if (script.answers.empty()) return 0;
  const auto answer = std::move(script.answers.front());
  // The answer leaves the queue before it is called, so an answer that runs another dialog itself
  // is served the next entry, not itself again.
  script.answers.pop_front();
  const int result = answer();
  if (result != kRunDialog) return result;
  // Only this path dereferences instance and uses the procedure; a scripted result needs neither.
  return static_cast<int>(ui::DialogBoxParam(
      *instance, id, owner,
      [procedure](ui::WindowHandle dialog, std::uint32_t message, ui::WParam wparam, ui::LParam lparam) {
        return procedure(dialog, message, wparam, lparam);
      },
      parameter));
}

// Leaves its mark in the same list a test's provider can write to, which makes the order of the
// two notices comparable.
int ChangePasswordNotify(wlx::HANDLE, wlx::WlxMprNotifyInfo*, wlx::DWORD) {
  Winlogon().order.push_back("winlogon");
  return 0;
}

// ---- the system GINA ----
wlx::BOOL Negotiate(wlx::DWORD, wlx::DWORD* version) {
  *version = SystemGina().version;
  return wlx::kTrue;
}
// The script itself serves as the context, but the entries ignore the context they are given and
// go through SystemGina().
wlx::BOOL Initialize(wlx::PWSTR, wlx::HANDLE, wlx::PVOID, wlx::PVOID dispatch, wlx::PVOID* context) {
  SystemGina().dispatch = dispatch;
  *context = &SystemGina();
  return wlx::kTrue;
}
void DisplaySASNotice(wlx::PVOID) { ++SystemGina().welcome_notices; }
// The SAS type is recorded before the answer runs, so the call is on record whatever the answer
// does.
int LoggedOutSAS(wlx::PVOID, wlx::DWORD sas_type, wlx::Luid*, wlx::PSID, wlx::DWORD*, wlx::HANDLE*,
                 wlx::WlxMprNotifyInfo*, wlx::PVOID*) {
  SystemGina().logged_out.push_back(sas_type);
  return SystemGina().logged_out_answer();
}
void DisplayLockedNotice(wlx::PVOID) { ++SystemGina().locked_notices; }
int WkstaLockedSAS(wlx::PVOID, wlx::DWORD sas_type) {
  SystemGina().locked.push_back(sas_type);
  return SystemGina().locked_answer();
}
// The other entries, each of its own type, doing nothing.
wlx::BOOL ActivateUserShell(wlx::PVOID, wlx::PWSTR, wlx::PWSTR, wlx::PVOID) { return wlx::kTrue; }
int LoggedOnSAS(wlx::PVOID, wlx::DWORD, wlx::PVOID) { return wlx::kWlxSasActionNone; }
// Serves the three exports that take a context and return a BOOL.
wlx::BOOL ContextOnly(wlx::PVOID) { return wlx::kTrue; }
void Notify(wlx::PVOID) {}
void Shutdown(wlx::PVOID, wlx::DWORD) {}
wlx::BOOL ScreenSaverNotify(wlx::PVOID, wlx::BOOL*) { return wlx::kTrue; }
wlx::BOOL StartApplication(wlx::PVOID, wlx::PWSTR, wlx::PVOID, wlx::PWSTR) { return wlx::kTrue; }
wlx::BOOL NetworkProviderLoad(wlx::PVOID, wlx::WlxMprNotifyInfo*) { return wlx::kTrue; }
wlx::BOOL DisplayStatusMessage(wlx::PVOID, wlx::HDESK, wlx::DWORD, wlx::PWSTR, wlx::PWSTR) { return wlx::kTrue; }
wlx::BOOL GetStatusMessage(wlx::PVOID, wlx::DWORD*, wlx::PWSTR, wlx::DWORD) { return wlx::kTrue; }
wlx::BOOL GetConsoleSwitchCredentials(wlx::PVOID, wlx::PVOID) { return wlx::kTrue; }

class Library final : public gina::SystemGinaLibrary {
 public:
  // The cast to void* drops the function's type, and the compiler cannot check it again. A name
  // must be paired with a function of the exact signature its caller uses. A name not listed gives
  // null, the sign of a missing export.
  void* Resolve(const char* name) const override {
    const std::string export_name(name);
    if (export_name == "WlxNegotiate") return reinterpret_cast<void*>(&Negotiate);
    if (export_name == "WlxInitialize") return reinterpret_cast<void*>(&Initialize);
    if (export_name == "WlxDisplaySASNotice") return reinterpret_cast<void*>(&DisplaySASNotice);
    if (export_name == "WlxLoggedOutSAS") return reinterpret_cast<void*>(&LoggedOutSAS);
    if (export_name == "WlxDisplayLockedNotice") return reinterpret_cast<void*>(&DisplayLockedNotice);
    if (export_name == "WlxWkstaLockedSAS") return reinterpret_cast<void*>(&WkstaLockedSAS);
    if (export_name == "WlxActivateUserShell") return reinterpret_cast<void*>(&ActivateUserShell);
    if (export_name == "WlxLoggedOnSAS") return reinterpret_cast<void*>(&LoggedOnSAS);
    if (export_name == "WlxIsLockOk" || export_name == "WlxIsLogoffOk" || export_name == "WlxRemoveStatusMessage") {
      return reinterpret_cast<void*>(&ContextOnly);
    }
    if (export_name == "WlxLogoff" || export_name == "WlxReconnectNotify" || export_name == "WlxDisconnectNotify") {
      return reinterpret_cast<void*>(&Notify);
    }
    if (export_name == "WlxShutdown") return reinterpret_cast<void*>(&Shutdown);
    if (export_name == "WlxScreenSaverNotify") return reinterpret_cast<void*>(&ScreenSaverNotify);
    if (export_name == "WlxStartApplication") return reinterpret_cast<void*>(&StartApplication);
    if (export_name == "WlxNetworkProviderLoad") return reinterpret_cast<void*>(&NetworkProviderLoad);
    if (export_name == "WlxDisplayStatusMessage") return reinterpret_cast<void*>(&DisplayStatusMessage);
    if (export_name == "WlxGetStatusMessage") return reinterpret_cast<void*>(&GetStatusMessage);
    if (export_name == "WlxGetConsoleSwitchCredentials") return reinterpret_cast<void*>(&GetConsoleSwitchCredentials);
    return nullptr;
  }
};

}  // namespace

WinlogonScript& Winlogon() {
  // Built at first use and kept until the process ends, so recordings outlive a test unless they
  // are reset by assignment.
  static WinlogonScript script;
  return script;
}

SystemGinaScript& SystemGina() {
  static SystemGinaScript script;
  return script;
}

wlx::WlxDispatch MakeWinlogonDispatch() {
  wlx::WlxDispatch dispatch;
  dispatch.WlxDialogBoxParam = &DialogBoxParam;
  dispatch.WlxChangePasswordNotify = &ChangePasswordNotify;
  return dispatch;
}

std::unique_ptr<gina::SystemGinaLibrary> MakeSystemGinaLibrary() { return std::make_unique<Library>(); }

// The member initialisers have already filled winlogon when this body runs, so its address can go
// to WlxInitialize. The loader and the instance are set before the first Wlx call. EXPECT is used
// because gtest's ASSERT macros return from the function, which a constructor does not allow.
InitialisedGina::InitialisedGina() {
  Winlogon() = WinlogonScript{};
  SystemGina() = SystemGinaScript{};
  gina.load_system_gina = MakeSystemGinaLibrary;
  gina.SetInstance(&logon::GinaResources());
  wlx::DWORD version = 0;
  EXPECT_TRUE(gina.WlxNegotiate(wlx::kWlxVersion1_4, &version));
  char16_t station[] = u"WinSta0";
  int handle = 0;
  EXPECT_TRUE(gina.WlxInitialize(station, &handle, nullptr, &winlogon, &context));
}

// Passes null for every output, so it suits tests that look at the action returned and at the
// scripts.
int InitialisedGina::LoggedOut(wlx::DWORD sas_type) {
  return gina.WlxLoggedOutSAS(context, sas_type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace torven::testing
