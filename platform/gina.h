// The GINA interface between Winlogon and a GINA module: the 21 functions a
// GINA exports, the dispatch table of Winlogon's own functions that it hands
// the GINA at WlxInitialize, and the numbers both sides exchange (interface
// versions, SAS types, SAS actions, Winlogon's dialog results).
//
// A GINA is a module ("MSGINA.DLL", or one that chains to it) whose C
// exports carry these names and signatures; Winlogon binds them by name.
// The dispatch table is an array of function pointers whose length grows
// with the interface version: a GINA copies only as many entries as the
// version it was given has (WlxDispatchEntryCount), so every entry keeps its
// position in every version.
//
// Stand-in types: a window is a ui::WindowHandle; a module's instance handle
// is its ui::ResourceSet (where its dialog templates live), handed out
// through kModuleInstanceExport (platform/module_loader.h); an in-memory
// dialog template is a ui::DialogTemplate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/ui/resources.h"
#include "platform/ui/window_messages.h"

// Marks a GINA module's C export.
#define TORVEN_GINA_EXPORT extern "C" __attribute__((visibility("default")))

namespace torven::platform::gina {

using BOOL = std::int32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using ULONG_PTR = std::uintptr_t;
using HANDLE = void*;
using PVOID = void*;
using PSID = void*;
using HDESK = void*;
using PWSTR = char16_t*;
using PCWSTR = const char16_t*;
using HWND = ui::WindowHandle;
using WPARAM = ui::WParam;
using LPARAM = ui::LParam;
using INT_PTR = ui::LResult;
using HINSTANCE = const ui::ResourceSet*;
using LPCDLGTEMPLATE = const ui::DialogTemplate*;

inline constexpr BOOL kFalse = 0;
inline constexpr BOOL kTrue = 1;
// HRESULTs passed as int results: E_POINTER from a dispatch entry that a
// chaining GINA found missing, E_FAIL from a step that failed.
inline constexpr int kEPointer = static_cast<int>(0x80004003u);
inline constexpr int kEFail = static_cast<int>(0x80004005u);

// Interface versions: major in the high word, minor in the low word.
inline constexpr DWORD kWlxVersion1_0 = 0x00010000;
inline constexpr DWORD kWlxVersion1_1 = 0x00010001;
inline constexpr DWORD kWlxVersion1_2 = 0x00010002;
inline constexpr DWORD kWlxVersion1_3 = 0x00010003;
inline constexpr DWORD kWlxVersion1_4 = 0x00010004;
inline constexpr DWORD kWlxCurrentVersion = kWlxVersion1_4;

// SAS types (the dwSasType of the SAS calls and of WlxSasNotify).
inline constexpr DWORD kWlxSasTypeTimeout = 0;
inline constexpr DWORD kWlxSasTypeCtrlAltDel = 1;
inline constexpr DWORD kWlxSasTypeScreenSaverTimeout = 2;
inline constexpr DWORD kWlxSasTypeScreenSaverActivity = 3;
inline constexpr DWORD kWlxSasTypeUserLogoff = 4;
inline constexpr DWORD kWlxSasTypeSmartCardInsert = 5;
inline constexpr DWORD kWlxSasTypeSmartCardRemove = 6;
inline constexpr DWORD kWlxSasTypeAuthenticated = 7;
inline constexpr DWORD kWlxSasTypeSmartCardFirstReaderArrived = 8;
inline constexpr DWORD kWlxSasTypeSmartCardLastReaderRemoved = 9;
inline constexpr DWORD kWlxSasTypeSwitchUser = 10;

// SAS actions: what the SAS calls answer, and the shutdown type given to
// WlxShutdown. 1 to 17 are the actions Winlogon knows.
inline constexpr int kWlxSasActionLogon = 1;
inline constexpr int kWlxSasActionNone = 2;
inline constexpr int kWlxSasActionLockWorkstation = 3;
inline constexpr int kWlxSasActionLogoff = 4;
inline constexpr int kWlxSasActionShutdown = 5;
inline constexpr int kWlxSasActionPasswordChanged = 6;
inline constexpr int kWlxSasActionTaskList = 7;
inline constexpr int kWlxSasActionUnlockWorkstation = 8;
inline constexpr int kWlxSasActionForceLogoff = 9;
inline constexpr int kWlxSasActionShutdownPowerOff = 10;
inline constexpr int kWlxSasActionShutdownReboot = 11;
inline constexpr int kWlxSasActionShutdownSleep = 12;
inline constexpr int kWlxSasActionShutdownSleep2 = 13;
inline constexpr int kWlxSasActionShutdownHibernate = 14;
inline constexpr int kWlxSasActionReconnected = 15;
inline constexpr int kWlxSasActionDelayedForceLogoff = 16;
inline constexpr int kWlxSasActionSwitchConsole = 17;
inline constexpr int kWlxSasActionFirst = kWlxSasActionLogon;
inline constexpr int kWlxSasActionLast = kWlxSasActionSwitchConsole;

// What Winlogon's dialog runner (WlxDialogBox*) returns when it, not the
// dialog, ended the dialog.
inline constexpr int kWlxDlgSas = 101;
inline constexpr int kWlxDlgInputTimeout = 102;
inline constexpr int kWlxDlgScreenSaverTimeout = 103;
inline constexpr int kWlxDlgUserLogoff = 104;

// The logon options a logged-out SAS may set.
inline constexpr DWORD kWlxLogonOptNoProfile = 0x00000001;

// Profile kinds (WlxProfileV1_0::dwType).
inline constexpr DWORD kWlxProfileTypeV1_0 = 1;
inline constexpr DWORD kWlxProfileTypeV2_0 = 2;

// A dialog template named by number (MAKEINTRESOURCE): the number in the
// low word of a pointer-sized value whose high bits are zero.
inline PCWSTR MakeIntResource(std::uint16_t id) {
  return reinterpret_cast<PCWSTR>(static_cast<std::uintptr_t>(id));
}
inline bool IsIntResource(PCWSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }
// The number of a template named by number; 0 for a template named by text.
inline std::uint16_t ResourceNumber(PCWSTR name) {
  return IsIntResource(name) ? static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(name)) : 0;
}

struct Luid {
  DWORD LowPart = 0;
  LONG HighPart = 0;
};

// What the network providers are told at logon and at a password change.
struct WlxMprNotifyInfo {
  PWSTR pszUserName = nullptr;
  PWSTR pszDomain = nullptr;
  PWSTR pszPassword = nullptr;
  PWSTR pszOldPassword = nullptr;
};

// The profile a logged-out SAS hands Winlogon (dwType kWlxProfileTypeV2_0
// carries the later fields too).
struct WlxProfileV2_0 {
  DWORD dwType = kWlxProfileTypeV2_0;
  PWSTR pszProfile = nullptr;
  PWSTR pszPolicy = nullptr;
  PWSTR pszNetworkDefaultUserProfile = nullptr;
  PWSTR pszServerName = nullptr;
  PWSTR pszEnvironment = nullptr;
};

struct WlxDesktop {
  DWORD Size = sizeof(WlxDesktop);
  DWORD Flags = 0;
  HDESK hDesktop = nullptr;
  PWSTR pszDesktopName = nullptr;
};

// Credentials a remote client supplied (V2_0 adds the last field).
struct WlxClientCredentialsInfo {
  DWORD dwType = 0;
  PWSTR pszUserName = nullptr;
  PWSTR pszDomain = nullptr;
  PWSTR pszPassword = nullptr;
  BOOL fPromptForPassword = kFalse;
  BOOL fDisconnectOnLogonFailure = kFalse;
};

struct WlxTerminalServicesData {
  char16_t ProfilePath[257] = {};
  char16_t HomeDir[257] = {};
  char16_t HomeDirDrive[4] = {};
};

// The logon of another console session, handed over at a console switch.
struct WlxConsoleSwitchCredentialsInfo {
  DWORD dwType = 0;
  HANDLE UserToken = nullptr;
  Luid LogonId;
  PWSTR UserName = nullptr;
  PWSTR Domain = nullptr;
};

// A dialog procedure given to Winlogon's dialog runner.
using DlgProc = INT_PTR (*)(HWND dialog, UINT message, WPARAM, LPARAM);

// ---- The 21 functions a GINA exports, in the order GINAs list them. ----
extern "C" {
using WlxNegotiateProc = BOOL (*)(DWORD winlogon_version, DWORD* dll_version);
using WlxInitializeProc = BOOL (*)(PWSTR window_station, HANDLE wlx, PVOID reserved, PVOID winlogon_functions,
                                   PVOID* wlx_context);
using WlxDisplaySASNoticeProc = void (*)(PVOID wlx_context);
using WlxLoggedOutSASProc = int (*)(PVOID wlx_context, DWORD sas_type, Luid* authentication_id, PSID logon_sid,
                                    DWORD* options, HANDLE* token, WlxMprNotifyInfo* mpr_notify_info,
                                    PVOID* profile);
using WlxActivateUserShellProc = BOOL (*)(PVOID wlx_context, PWSTR desktop_name, PWSTR mpr_logon_script,
                                          PVOID environment);
using WlxLoggedOnSASProc = int (*)(PVOID wlx_context, DWORD sas_type, PVOID reserved);
using WlxDisplayLockedNoticeProc = void (*)(PVOID wlx_context);
using WlxWkstaLockedSASProc = int (*)(PVOID wlx_context, DWORD sas_type);
using WlxIsLockOkProc = BOOL (*)(PVOID wlx_context);
using WlxIsLogoffOkProc = BOOL (*)(PVOID wlx_context);
using WlxLogoffProc = void (*)(PVOID wlx_context);
using WlxShutdownProc = void (*)(PVOID wlx_context, DWORD shutdown_type);
using WlxScreenSaverNotifyProc = BOOL (*)(PVOID wlx_context, BOOL* secure);
using WlxStartApplicationProc = BOOL (*)(PVOID wlx_context, PWSTR desktop_name, PVOID environment,
                                         PWSTR command_line);
using WlxNetworkProviderLoadProc = BOOL (*)(PVOID wlx_context, WlxMprNotifyInfo* mpr_notify_info);
using WlxDisplayStatusMessageProc = BOOL (*)(PVOID wlx_context, HDESK desktop, DWORD options, PWSTR title,
                                             PWSTR message);
using WlxGetStatusMessageProc = BOOL (*)(PVOID wlx_context, DWORD* options, PWSTR message, DWORD buffer_size);
using WlxRemoveStatusMessageProc = BOOL (*)(PVOID wlx_context);
using WlxGetConsoleSwitchCredentialsProc = BOOL (*)(PVOID wlx_context, PVOID credentials_info);
using WlxReconnectNotifyProc = void (*)(PVOID wlx_context);
using WlxDisconnectNotifyProc = void (*)(PVOID wlx_context);

// ---- Winlogon's functions, handed to the GINA in the dispatch table. ----
using WlxUseCtrlAltDelProc = void (*)(HANDLE wlx);
using WlxSetContextPointerProc = void (*)(HANDLE wlx, PVOID wlx_context);
using WlxSasNotifyProc = void (*)(HANDLE wlx, DWORD sas_type);
using WlxSetTimeoutProc = BOOL (*)(HANDLE wlx, DWORD timeout_seconds);
using WlxAssignShellProtectionProc = int (*)(HANDLE wlx, HANDLE token, HANDLE process, HANDLE thread);
using WlxMessageBoxProc = int (*)(HANDLE wlx, HWND owner, PCWSTR text, PCWSTR title, UINT style);
using WlxDialogBoxProc = int (*)(HANDLE wlx, HINSTANCE instance, PCWSTR dialog_template, HWND owner,
                                 DlgProc procedure);
using WlxDialogBoxParamProc = int (*)(HANDLE wlx, HINSTANCE instance, PCWSTR dialog_template, HWND owner,
                                      DlgProc procedure, LPARAM parameter);
using WlxDialogBoxIndirectProc = int (*)(HANDLE wlx, HINSTANCE instance, LPCDLGTEMPLATE dialog_template,
                                         HWND owner, DlgProc procedure);
using WlxDialogBoxIndirectParamProc = int (*)(HANDLE wlx, HINSTANCE instance, LPCDLGTEMPLATE dialog_template,
                                              HWND owner, DlgProc procedure, LPARAM parameter);
using WlxSwitchDesktopToUserProc = int (*)(HANDLE wlx);
using WlxSwitchDesktopToWinlogonProc = int (*)(HANDLE wlx);
using WlxChangePasswordNotifyProc = int (*)(HANDLE wlx, WlxMprNotifyInfo* mpr_info, DWORD change_info);
using WlxGetSourceDesktopProc = BOOL (*)(HANDLE wlx, WlxDesktop** desktop);
using WlxSetReturnDesktopProc = BOOL (*)(HANDLE wlx, WlxDesktop* desktop);
using WlxCreateUserDesktopProc = BOOL (*)(HANDLE wlx, HANDLE token, DWORD flags, PWSTR desktop_name,
                                          WlxDesktop** desktop);
using WlxChangePasswordNotifyExProc = int (*)(HANDLE wlx, WlxMprNotifyInfo* mpr_info, DWORD change_info,
                                              PWSTR provider_name, PVOID reserved);
using WlxCloseUserDesktopProc = BOOL (*)(HANDLE wlx, WlxDesktop* desktop, HANDLE token);
using WlxSetOptionProc = BOOL (*)(HANDLE wlx, DWORD option, ULONG_PTR value, ULONG_PTR* old_value);
using WlxGetOptionProc = BOOL (*)(HANDLE wlx, DWORD option, ULONG_PTR* value);
using WlxWin31MigrateProc = void (*)(HANDLE wlx);
using WlxQueryClientCredentialsProc = BOOL (*)(WlxClientCredentialsInfo* credentials);
using WlxQueryInetConnectorCredentialsProc = BOOL (*)(WlxClientCredentialsInfo* credentials);
using WlxDisconnectProc = BOOL (*)();
using WlxQueryTerminalServicesDataProc = DWORD (*)(HANDLE wlx, WlxTerminalServicesData* data, char16_t* user_name,
                                                   char16_t* domain);
using WlxQueryConsoleSwitchCredentialsProc = DWORD (*)(WlxConsoleSwitchCredentialsInfo* credentials);
using WlxQueryTsLogonCredentialsProc = BOOL (*)(WlxClientCredentialsInfo* credentials);
}  // extern "C"

// Winlogon's dispatch table in its published order. Version 1.0 has the
// first 13 entries, 1.1 the first 17, 1.2 18, 1.3 25 and 1.4 all 27.
struct WlxDispatch {
  // 1.0
  WlxUseCtrlAltDelProc WlxUseCtrlAltDel = nullptr;
  WlxSetContextPointerProc WlxSetContextPointer = nullptr;
  WlxSasNotifyProc WlxSasNotify = nullptr;
  WlxSetTimeoutProc WlxSetTimeout = nullptr;
  WlxAssignShellProtectionProc WlxAssignShellProtection = nullptr;
  WlxMessageBoxProc WlxMessageBox = nullptr;
  WlxDialogBoxProc WlxDialogBox = nullptr;
  WlxDialogBoxParamProc WlxDialogBoxParam = nullptr;
  WlxDialogBoxIndirectProc WlxDialogBoxIndirect = nullptr;
  WlxDialogBoxIndirectParamProc WlxDialogBoxIndirectParam = nullptr;
  WlxSwitchDesktopToUserProc WlxSwitchDesktopToUser = nullptr;
  WlxSwitchDesktopToWinlogonProc WlxSwitchDesktopToWinlogon = nullptr;
  WlxChangePasswordNotifyProc WlxChangePasswordNotify = nullptr;
  // 1.1
  WlxGetSourceDesktopProc WlxGetSourceDesktop = nullptr;
  WlxSetReturnDesktopProc WlxSetReturnDesktop = nullptr;
  WlxCreateUserDesktopProc WlxCreateUserDesktop = nullptr;
  WlxChangePasswordNotifyExProc WlxChangePasswordNotifyEx = nullptr;
  // 1.2
  WlxCloseUserDesktopProc WlxCloseUserDesktop = nullptr;
  // 1.3
  WlxSetOptionProc WlxSetOption = nullptr;
  WlxGetOptionProc WlxGetOption = nullptr;
  WlxWin31MigrateProc WlxWin31Migrate = nullptr;
  WlxQueryClientCredentialsProc WlxQueryClientCredentials = nullptr;
  WlxQueryInetConnectorCredentialsProc WlxQueryInetConnectorCredentials = nullptr;
  WlxDisconnectProc WlxDisconnect = nullptr;
  WlxQueryTerminalServicesDataProc WlxQueryTerminalServicesData = nullptr;
  // 1.4
  WlxQueryConsoleSwitchCredentialsProc WlxQueryConsoleSwitchCredentials = nullptr;
  WlxQueryTsLogonCredentialsProc WlxQueryTsLogonCredentials = nullptr;
};

inline constexpr std::size_t kWlxDispatchEntries = 27;

// How many entries Winlogon's table has at `version`; 0 for a version
// outside 1.0 to 1.4.
constexpr std::size_t WlxDispatchEntryCount(DWORD version) {
  switch (version) {
    case kWlxVersion1_0: return 13;
    case kWlxVersion1_1: return 17;
    case kWlxVersion1_2: return 18;
    case kWlxVersion1_3: return 25;
    case kWlxVersion1_4: return kWlxDispatchEntries;
    default: return 0;
  }
}

// The byte size of the table at `version` (entries times a pointer's size);
// 0 for a version outside 1.0 to 1.4.
constexpr std::size_t WlxDispatchSize(DWORD version) { return WlxDispatchEntryCount(version) * sizeof(void*); }

// The table is an array of pointers: the first entry of each later version
// sits right after the last entry of the one before.
static_assert(sizeof(WlxDispatch) == kWlxDispatchEntries * sizeof(void*));
static_assert(offsetof(WlxDispatch, WlxGetSourceDesktop) == WlxDispatchSize(kWlxVersion1_0));
static_assert(offsetof(WlxDispatch, WlxCloseUserDesktop) == WlxDispatchSize(kWlxVersion1_1));
static_assert(offsetof(WlxDispatch, WlxSetOption) == WlxDispatchSize(kWlxVersion1_2));
static_assert(offsetof(WlxDispatch, WlxQueryConsoleSwitchCredentials) == WlxDispatchSize(kWlxVersion1_3));
// Where pointers have 4 bytes, the sizes are Winlogon's own byte counts.
static_assert(sizeof(void*) != 4 ||
              (WlxDispatchSize(kWlxVersion1_0) == 52 && WlxDispatchSize(kWlxVersion1_1) == 68 &&
               WlxDispatchSize(kWlxVersion1_2) == 72 && WlxDispatchSize(kWlxVersion1_3) == 100 &&
               WlxDispatchSize(kWlxVersion1_4) == 108));

// The GINA's exports by name, in the order of the list above.
inline constexpr const char* kWlxExportNames[] = {
    "WlxNegotiate",          "WlxInitialize",          "WlxDisplaySASNotice",
    "WlxLoggedOutSAS",       "WlxActivateUserShell",   "WlxLoggedOnSAS",
    "WlxDisplayLockedNotice", "WlxWkstaLockedSAS",     "WlxIsLockOk",
    "WlxIsLogoffOk",         "WlxLogoff",              "WlxShutdown",
    "WlxScreenSaverNotify",  "WlxStartApplication",    "WlxNetworkProviderLoad",
    "WlxDisplayStatusMessage", "WlxGetStatusMessage",  "WlxRemoveStatusMessage",
    "WlxGetConsoleSwitchCredentials", "WlxReconnectNotify", "WlxDisconnectNotify",
};
static_assert(std::size(kWlxExportNames) == 21);

}  // namespace torven::platform::gina
