// The 21 GINA exports Winlogon binds by name: each hands its call to the
// process-wide GINA object and returns its answer unchanged.
#include "logon/gina/mhub_gina.h"

// Keeps the functions visible to the loader even when the module is built with hidden symbols by
// default.
#define WLX_EXPORT __attribute__((visibility("default")))

namespace wlx = torven::platform::gina;
using torven::GetGina;

extern "C" {

// Has to come first: it loads and binds the system GINA, and WlxInitialize fails without that. C
// linkage keeps the name unmangled, so that it can be found by name.
WLX_EXPORT wlx::BOOL WlxNegotiate(wlx::DWORD winlogon_version, wlx::DWORD* dll_version) {
  return GetGina().WlxNegotiate(winlogon_version, dll_version);
}

// The pointer written to context is our GinaContext, which Winlogon passes back in every later
// call. The parameter wlx does not hide the namespace of that name, because a name before "::" is
// looked up among namespaces and types only.
WLX_EXPORT wlx::BOOL WlxInitialize(wlx::PWSTR window_station, wlx::HANDLE wlx, wlx::PVOID reserved,
                                   wlx::PVOID winlogon_functions, wlx::PVOID* context) {
  return GetGina().WlxInitialize(window_station, wlx, reserved, winlogon_functions, context);
}

WLX_EXPORT void WlxDisplaySASNotice(wlx::PVOID context) { GetGina().WlxDisplaySASNotice(context); }

// The call is virtual: MHubGina settles the pass-through first, then StubGina runs the dialog or
// the system GINA. The out-parameters are filled on the system GINA's side, so they must stay
// valid for the whole call, dialogs included.
WLX_EXPORT int WlxLoggedOutSAS(wlx::PVOID context, wlx::DWORD sas_type, wlx::Luid* authentication_id,
                               wlx::PSID logon_sid, wlx::DWORD* options, wlx::HANDLE* token,
                               wlx::WlxMprNotifyInfo* mpr_notify_info, wlx::PVOID* profile) {
  return GetGina().WlxLoggedOutSAS(context, sas_type, authentication_id, logon_sid, options, token, mpr_notify_info,
                                   profile);
}

WLX_EXPORT wlx::BOOL WlxActivateUserShell(wlx::PVOID context, wlx::PWSTR desktop_name, wlx::PWSTR logon_script,
                                          wlx::PVOID environment) {
  return GetGina().WlxActivateUserShell(context, desktop_name, logon_script, environment);
}

// Goes straight to the system GINA; this module shows no dialog of its own once a user is logged
// on.
WLX_EXPORT int WlxLoggedOnSAS(wlx::PVOID context, wlx::DWORD sas_type, wlx::PVOID reserved) {
  return GetGina().WlxLoggedOnSAS(context, sas_type, reserved);
}

WLX_EXPORT void WlxDisplayLockedNotice(wlx::PVOID context) { GetGina().WlxDisplayLockedNotice(context); }

// Does not return until the unlock dialog or the system GINA has finished, so Winlogon's thread
// waits here.
WLX_EXPORT int WlxWkstaLockedSAS(wlx::PVOID context, wlx::DWORD sas_type) {
  return GetGina().WlxWkstaLockedSAS(context, sas_type);
}

WLX_EXPORT wlx::BOOL WlxIsLockOk(wlx::PVOID context) { return GetGina().WlxIsLockOk(context); }

WLX_EXPORT wlx::BOOL WlxIsLogoffOk(wlx::PVOID context) { return GetGina().WlxIsLogoffOk(context); }

WLX_EXPORT void WlxLogoff(wlx::PVOID context) { GetGina().WlxLogoff(context); }

WLX_EXPORT void WlxShutdown(wlx::PVOID context, wlx::DWORD shutdown_type) {
  GetGina().WlxShutdown(context, shutdown_type);
}

// From here on the exports belong to later GINA versions. Those that return a value answer FALSE
// if the system GINA lacks the function.
WLX_EXPORT wlx::BOOL WlxScreenSaverNotify(wlx::PVOID context, wlx::BOOL* secure) {
  return GetGina().WlxScreenSaverNotify(context, secure);
}

WLX_EXPORT wlx::BOOL WlxStartApplication(wlx::PVOID context, wlx::PWSTR desktop_name, wlx::PVOID environment,
                                         wlx::PWSTR command_line) {
  return GetGina().WlxStartApplication(context, desktop_name, environment, command_line);
}

WLX_EXPORT wlx::BOOL WlxNetworkProviderLoad(wlx::PVOID context, wlx::WlxMprNotifyInfo* mpr_notify_info) {
  return GetGina().WlxNetworkProviderLoad(context, mpr_notify_info);
}

WLX_EXPORT wlx::BOOL WlxDisplayStatusMessage(wlx::PVOID context, wlx::HDESK desktop, wlx::DWORD options,
                                             wlx::PWSTR title, wlx::PWSTR message) {
  return GetGina().WlxDisplayStatusMessage(context, desktop, options, title, message);
}

WLX_EXPORT wlx::BOOL WlxGetStatusMessage(wlx::PVOID context, wlx::DWORD* options, wlx::PWSTR message,
                                         wlx::DWORD buffer_size) {
  return GetGina().WlxGetStatusMessage(context, options, message, buffer_size);
}

WLX_EXPORT wlx::BOOL WlxRemoveStatusMessage(wlx::PVOID context) { return GetGina().WlxRemoveStatusMessage(context); }

WLX_EXPORT wlx::BOOL WlxGetConsoleSwitchCredentials(wlx::PVOID context, wlx::PVOID credentials_info) {
  return GetGina().WlxGetConsoleSwitchCredentials(context, credentials_info);
}

WLX_EXPORT void WlxReconnectNotify(wlx::PVOID context) { GetGina().WlxReconnectNotify(context); }

// Besides being forwarded, this marks the session as disconnected, which changes how the next
// locked SAS is answered.
WLX_EXPORT void WlxDisconnectNotify(wlx::PVOID context) { GetGina().WlxDisconnectNotify(context); }

}  // extern "C"
