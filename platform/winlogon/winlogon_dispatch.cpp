// Winlogon's dispatch table: what a GINA may ask of Winlogon. The dialog
// services run the GINA's dialogs on the calling thread through the window
// system; the rest answer as a console session without terminal services
// would.
#include "platform/winlogon/winlogon_dispatch.h"

#include <atomic>

#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "platform/winlogon.h"

namespace torven::platform::winlogon {
namespace {

using namespace gina;

// Supplies the functions a GINA calls back into Winlogon with. Most entries that act pass their
// handle through FromHandle, which accepts only the registered instance, and then work on that
// Winlogon or return a failure value. The dialog entries hand RunDialog a function that opens the
// dialog, so they all get the same timeout and journal line. Entries for desktops, options and
// credentials give fixed answers. The instance has to be set before the GINA gets the table and
// cleared only after its thread has ended; it is atomic because different threads read and write
// it.
std::atomic<Winlogon*> instance{nullptr};

// Null gives an empty string, so optional fields can be passed directly.
std::string Utf8(PCWSTR text) { return text == nullptr ? std::string() : text::Utf16ToUtf8Lossy(text); }

// Domain CORP and user guest give CORP\guest; a null domain gives \guest. Only these two fields
// are read, so passwords in the structure stay out of the journal.
std::string AccountOf(const WlxMprNotifyInfo* info) {
  if (info == nullptr) return "";
  return Utf8(info->pszDomain) + "\\" + Utf8(info->pszUserName);
}

}  // namespace

// The entries reach Winlogon's private parts through this class.
class DispatchEntries {
 public:
  // Has nothing to do: a SAS arrives through Winlogon::Sas whether or not the GINA calls this.
  static void UseCtrlAltDel(HANDLE) {}

  // Replaces the context that later exports receive. WlxInitialize writes to the same member, so a
  // call made during it can be overwritten.
  static void SetContextPointer(HANDLE wlx, PVOID context) {
    if (Winlogon* self = WinlogonDispatch::FromHandle(wlx)) self->context_ = context;
  }

  // Only posts the SAS, so it returns to the GINA before any dialog is ended.
  static void SasNotify(HANDLE wlx, DWORD sas_type) {
    if (Winlogon* self = WinlogonDispatch::FromHandle(wlx)) self->Sas(sas_type);
  }

  // Applies from the next dialog on, since RunDialog reads the value when it starts; 0 turns the
  // timeout off.
  static BOOL SetTimeout(HANDLE wlx, DWORD seconds) {
    Winlogon* self = WinlogonDispatch::FromHandle(wlx);
    if (self == nullptr) return kFalse;
    self->timeout_seconds_ = seconds;
    return kTrue;
  }

  static int AssignShellProtection(HANDLE, HANDLE, HANDLE, HANDLE) { return 0; }

  // Goes straight to the window system and not through RunDialog, so a message box gets no input
  // timeout and no journal line. Null texts become empty ones.
  static int MessageBox(HANDLE wlx, HWND owner, PCWSTR text, PCWSTR title, UINT style) {
    if (WinlogonDispatch::FromHandle(wlx) == nullptr) return 0;
    return static_cast<int>(ui::MessageBox(owner, text == nullptr ? u"" : text, title == nullptr ? u"" : title, style));
  }

  static int DialogBoxParam(HANDLE wlx, HINSTANCE instance, PCWSTR dialog_template, HWND owner, DlgProc procedure,
                            LPARAM parameter) {
    Winlogon* self = WinlogonDispatch::FromHandle(wlx);
    // Only numeric resource ids are accepted; a template given by name fails here, before
    // ResourceNumber is applied to it.
    if (self == nullptr || instance == nullptr || procedure == nullptr || !IsIntResource(dialog_template)) {
      return static_cast<int>(ui::kDialogFailed);
    }
    // The lambda may capture by reference because RunDialog returns only after the dialog has
    // closed.
    return self->RunDialog(
        ResourceNumber(dialog_template),
        [&](ui::DialogProcedure wrapped) {
          return ui::DialogBoxParam(*instance, ResourceNumber(dialog_template), owner, std::move(wrapped), parameter);
        },
        procedure);
  }

  static int DialogBox(HANDLE wlx, HINSTANCE instance, PCWSTR dialog_template, HWND owner, DlgProc procedure) {
    return DialogBoxParam(wlx, instance, dialog_template, owner, procedure, 0);
  }

  static int DialogBoxIndirectParam(HANDLE wlx, HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner,
                                    DlgProc procedure, LPARAM parameter) {
    Winlogon* self = WinlogonDispatch::FromHandle(wlx);
    // The template comes from memory and is read for its id, so it must not be null. The instance
    // is still required, because it is dereferenced when the dialog opens.
    if (self == nullptr || instance == nullptr || dialog_template == nullptr || procedure == nullptr) {
      return static_cast<int>(ui::kDialogFailed);
    }
    return self->RunDialog(
        dialog_template->id,
        [&](ui::DialogProcedure wrapped) {
          return ui::DialogBoxIndirectParam(*dialog_template, *instance, owner, std::move(wrapped), parameter);
        },
        procedure);
  }

  static int DialogBoxIndirect(HANDLE wlx, HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner,
                               DlgProc procedure) {
    return DialogBoxIndirectParam(wlx, instance, dialog_template, owner, procedure, 0);
  }

  // Fills both switch slots, to the user's desktop and to Winlogon's, and reports 0 without
  // switching.
  static int SwitchDesktop(HANDLE) { return 0; }

  // Records the account in the journal and notifies no network provider. An unknown handle gives
  // kEPointer, 0 means success.
  static int ChangePasswordNotify(HANDLE wlx, WlxMprNotifyInfo* info, DWORD) {
    Winlogon* self = WinlogonDispatch::FromHandle(wlx);
    if (self == nullptr) return kEPointer;
    self->Note("WlxChangePasswordNotify " + AccountOf(info));
    return 0;
  }

  // As above, with the provider's name added; a null provider leaves the line ending in a space.
  static int ChangePasswordNotifyEx(HANDLE wlx, WlxMprNotifyInfo* info, DWORD, PWSTR provider, PVOID) {
    Winlogon* self = WinlogonDispatch::FromHandle(wlx);
    if (self == nullptr) return kEPointer;
    self->Note("WlxChangePasswordNotifyEx " + AccountOf(info) + " " + Utf8(provider));
    return 0;
  }

  // Desktops, options and remote credentials: a console session has none
  // to give.
  static BOOL GetSourceDesktop(HANDLE, WlxDesktop**) { return kFalse; }
  static BOOL SetReturnDesktop(HANDLE, WlxDesktop*) { return kFalse; }
  static BOOL CreateUserDesktop(HANDLE, HANDLE, DWORD, PWSTR, WlxDesktop**) { return kFalse; }
  static BOOL CloseUserDesktop(HANDLE, WlxDesktop*, HANDLE) { return kFalse; }
  // Like the other refusals here, it leaves the output argument untouched, so a caller must check
  // the result before reading it.
  static BOOL SetOption(HANDLE, DWORD, ULONG_PTR, ULONG_PTR*) { return kFalse; }
  static BOOL GetOption(HANDLE, DWORD, ULONG_PTR*) { return kFalse; }
  static void Win31Migrate(HANDLE) {}
  // One function serves three table slots: client, Inet connector and TS logon credentials.
  static BOOL QueryCredentials(WlxClientCredentialsInfo*) { return kFalse; }
  static BOOL Disconnect() { return kFalse; }
  // Answers with an error code, not a BOOL, so a nonzero result means failure here.
  static DWORD QueryTerminalServicesData(HANDLE, WlxTerminalServicesData*, char16_t*, char16_t*) {
    return kErrorNotSupported;
  }
  static DWORD QueryConsoleSwitchCredentials(WlxConsoleSwitchCredentialsInfo*) { return 0; }
};

// Returned by value; Winlogon stores it in a member, and that copy's address is what the GINA
// gets. Slots are assigned by name, so a new one needs its own line here.
WlxDispatch WinlogonDispatch::Table() {
  WlxDispatch table;
  table.WlxUseCtrlAltDel = DispatchEntries::UseCtrlAltDel;
  table.WlxSetContextPointer = DispatchEntries::SetContextPointer;
  table.WlxSasNotify = DispatchEntries::SasNotify;
  table.WlxSetTimeout = DispatchEntries::SetTimeout;
  table.WlxAssignShellProtection = DispatchEntries::AssignShellProtection;
  table.WlxMessageBox = DispatchEntries::MessageBox;
  table.WlxDialogBox = DispatchEntries::DialogBox;
  table.WlxDialogBoxParam = DispatchEntries::DialogBoxParam;
  table.WlxDialogBoxIndirect = DispatchEntries::DialogBoxIndirect;
  table.WlxDialogBoxIndirectParam = DispatchEntries::DialogBoxIndirectParam;
  table.WlxSwitchDesktopToUser = DispatchEntries::SwitchDesktop;
  table.WlxSwitchDesktopToWinlogon = DispatchEntries::SwitchDesktop;
  table.WlxChangePasswordNotify = DispatchEntries::ChangePasswordNotify;
  table.WlxGetSourceDesktop = DispatchEntries::GetSourceDesktop;
  table.WlxSetReturnDesktop = DispatchEntries::SetReturnDesktop;
  table.WlxCreateUserDesktop = DispatchEntries::CreateUserDesktop;
  table.WlxChangePasswordNotifyEx = DispatchEntries::ChangePasswordNotifyEx;
  table.WlxCloseUserDesktop = DispatchEntries::CloseUserDesktop;
  table.WlxSetOption = DispatchEntries::SetOption;
  table.WlxGetOption = DispatchEntries::GetOption;
  table.WlxWin31Migrate = DispatchEntries::Win31Migrate;
  table.WlxQueryClientCredentials = DispatchEntries::QueryCredentials;
  table.WlxQueryInetConnectorCredentials = DispatchEntries::QueryCredentials;
  table.WlxDisconnect = DispatchEntries::Disconnect;
  table.WlxQueryTerminalServicesData = DispatchEntries::QueryTerminalServicesData;
  table.WlxQueryConsoleSwitchCredentials = DispatchEntries::QueryConsoleSwitchCredentials;
  table.WlxQueryTsLogonCredentials = DispatchEntries::QueryCredentials;
  return table;
}

// Compares addresses without dereferencing the handle, so a stale or foreign one yields null. The
// pointer is loaded once, so the value checked is the value returned.
Winlogon* WinlogonDispatch::FromHandle(HANDLE wlx) {
  Winlogon* self = instance.load();
  return self != nullptr && static_cast<void*>(self) == wlx ? self : nullptr;
}

// With null set, no handle resolves any more, and the entries that check theirs do nothing or
// report failure.
void WinlogonDispatch::SetInstance(Winlogon* winlogon) { instance = winlogon; }

}  // namespace torven::platform::winlogon
