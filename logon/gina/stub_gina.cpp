/*
 * Chains this module in front of the system GINA: each call from Winlogon is either forwarded or
 * answered with a dialog of our own. WlxNegotiate binds the system GINA's functions into system_,
 * and WlxInitialize then makes a GinaContext that holds the system GINA's context beside ours; the
 * other calls rely on both. After a successful dialog the credentials lie in a process-wide store
 * while the system GINA performs the real logon or unlock, and they are cleared afterwards.
 * passThrough_ and disconnected_ steer who answers a SAS.
 */
#include "logon/gina/stub_gina.h"

#include "logon/gina/credential_handover.h"
#include "logon/gina/dispatch_intercept.h"
#include "logon/gina/gina_dialog.h"
#include "logon/gina/emergency_password_dialog.h"
#include "logon/common/emergency_key/emergency_key.h"
#include "logon/common/winlogon/winlogon_values.h"
#include "platform/ui/window.h"

namespace torven::GINACOMMON {
namespace {

GinaContext* ContextOf(wlx::PVOID context) { return static_cast<GinaContext*>(context); }

}  // namespace

// Lets a SAS action through, such as the one a shutdown choice ends with, and turns everything
// else into no action: a cancel (145) or Winlogon's own 101 to 104.
int ActionOfResult(int result) {
  return result >= wlx::kWlxSasActionFirst && result <= wlx::kWlxSasActionLast ? result : wlx::kWlxSasActionNone;
}

StubGina::StubGina() = default;
StubGina::~StubGina() { gina::StoredCredentials::Process().Clear(); }

wlx::BOOL StubGina::CreateContext(wlx::HANDLE wlx, wlx::PVOID winlogon_functions, wlx::PVOID* context) {
  // The caller's pointer is cleared before anything can fail, so a failed call leaves null there.
  if (context == nullptr) return wlx::kFalse;
  *context = nullptr;
  auto made = std::make_unique<GinaContext>();
  made->winlogonHandle = wlx;
  // Needs the version stored by WlxNegotiate. On failure the new context is freed on return and is
  // never handed out.
  if (!gina::InterceptDispatch(static_cast<const wlx::WlxDispatch*>(winlogon_functions), winlogonVersion_, this,
                               *made)) {
    return wlx::kFalse;
  }
  *context = made.get();
  // The list owns the context from here on. Only the owning pointer moves, so the address given to
  // Winlogon stays valid as the list grows.
  contexts_.push_back(std::move(made));
  return wlx::kTrue;
}

wlx::BOOL StubGina::WlxNegotiate(wlx::DWORD winlogon_version, wlx::DWORD* dll_version) {
  winlogonVersion_ = winlogon_version;
  // A repeated negotiation reuses the library already loaded and only binds its functions again.
  if (!library_) library_ = load_system_gina();
  if (!library_) return wlx::kFalse;
  const wlx::BOOL bound = gina::BindSystemGina(*library_, winlogon_version, dll_version, system_);
  if (dll_version != nullptr) negotiatedVersion_ = *dll_version;
  return bound;
}

wlx::BOOL StubGina::WlxInitialize(wlx::PWSTR window_station, wlx::HANDLE wlx, wlx::PVOID reserved,
                                  wlx::PVOID winlogon_functions, wlx::PVOID* context) {
  // The first test fails when no negotiation has bound the system GINA.
  if (system_.WlxInitialize == nullptr || !CreateContext(wlx, winlogon_functions, context)) return wlx::kFalse;
  GinaContext* made = ContextOf(*context);
  // The system GINA receives the intercepted dispatch table instead of Winlogon's, and writes its
  // own context into ours. Every forwarded call must pass that inner context, as ours means
  // nothing to it.
  return system_.WlxInitialize(window_station, wlx, reserved, made->dispatchTable, &made->systemGinaContext);
}

void StubGina::ShowNotice(GinaContext* context, std::uint32_t template_id, std::u16string_view name) {
  // A notice has no owner window, and its result is dropped: Winlogon reports the key press that
  // ends it as a separate SAS.
  GinaDialog notice(context, instance_, template_id, name, 0);
  (void)notice.DoModal();
}

void StubGina::WlxDisplaySASNotice(wlx::PVOID context) {
  GinaContext* ctx = ContextOf(context);
  if (passThrough_ || logon::IsCtrlAltDelDisabled()) {
    system_.WlxDisplaySASNotice(ctx->systemGinaContext);
    return;
  }
  ShowNotice(ctx, kWelcomeTemplate, u"WELCOME");
}

void StubGina::WlxDisplayLockedNotice(wlx::PVOID context) {
  GinaContext* ctx = ContextOf(context);
  if (passThrough_) {
    system_.WlxDisplayLockedNotice(ctx->systemGinaContext);
  } else if (logon::IsCtrlAltDelDisabled()) {
    system_.WlxDisplaySASNotice(ctx->systemGinaContext);
  } else {
    ShowNotice(ctx, kLockedTemplate, u"LOCKED");
  }
}

int StubGina::SystemLoggedOutSAS(GinaContext* context, wlx::DWORD sas_type, const LoggedOutArgs& args) {
  return system_.WlxLoggedOutSAS(context->systemGinaContext, sas_type, args.authentication_id, args.logon_sid,
                                 args.options, args.token, args.mpr_notify_info, args.profile);
}

int StubGina::SystemWkstaLockedSAS(GinaContext* context, wlx::DWORD sas_type) {
  return system_.WlxWkstaLockedSAS(context->systemGinaContext, sas_type);
}

int StubGina::WlxLoggedOutSAS(wlx::PVOID context, wlx::DWORD sas_type, wlx::Luid* authentication_id,
                              wlx::PSID logon_sid, wlx::DWORD* options, wlx::HANDLE* token,
                              wlx::WlxMprNotifyInfo* mpr_notify_info, wlx::PVOID* profile) {
  GinaContext* ctx = ContextOf(context);
  const LoggedOutArgs args{authentication_id, logon_sid, options, token, mpr_notify_info, profile};
  // Comes before the resets below, so an authenticated logon leaves the emergency mark and the
  // stored credentials alone.
  if (sas_type == wlx::kWlxSasTypeAuthenticated) return SystemLoggedOutSAS(ctx, sas_type, args);
  ctx->emergencyLogon = 0;
  ClearCredentials();
  // A time-out goes to the system GINA even when our dialogs are in use; of the remaining types
  // only Ctrl+Alt+Del opens one.
  if (passThrough_ || sas_type == wlx::kWlxSasTypeTimeout) return SystemLoggedOutSAS(ctx, sas_type, args);
  if (sas_type != wlx::kWlxSasTypeCtrlAltDel) return wlx::kWlxSasActionNone;
  for (;;) {
    const int result = RunLogonDialog(ctx, wlx::kWlxSasTypeCtrlAltDel, args);
    if (result == kResultOk) {
      // The system GINA must run inside this call, while the credentials from the dialog are still
      // stored; clearing them any earlier would leave nothing to hand over.
      const int handed = gina::HandOverLogon([&] { return SystemLoggedOutSAS(ctx, wlx::kWlxSasTypeCtrlAltDel, args); });
      ClearCredentials();
      // No action means the logon did not go through, so the loop shows a fresh logon dialog. Any
      // other action goes back to Winlogon.
      if (handed == wlx::kWlxSasActionNone) continue;
      return handed;
    }
    if (result == kResultEmergency) {
      const int handed = RunEmergencyLogon(ctx, wlx::kWlxSasTypeCtrlAltDel, args);
      // Marked only after a real logon. MHubGina reads the mark later to leave the locking of this
      // session to the system GINA.
      if (handed == wlx::kWlxSasActionLogon) ctx->emergencyLogon = 1;
      ClearCredentials();
      return handed;
    }
    ClearCredentials();
    return ActionOfResult(result);
  }
}

// The SAS of a session marked disconnected (Winlogon's 101 over our unlock
// dialog) is left to the system GINA, which asks for the password: we
// never unlock without a check.
int StubGina::WlxWkstaLockedSAS(wlx::PVOID context, wlx::DWORD sas_type) {
  GinaContext* ctx = ContextOf(context);
  ClearCredentials();
  // Credentials were cleared just above, so nothing left from an earlier attempt reaches the
  // system GINA on this path.
  if (passThrough_ || sas_type == wlx::kWlxSasTypeTimeout) return SystemWkstaLockedSAS(ctx, sas_type);
  if (sas_type != wlx::kWlxSasTypeCtrlAltDel) return wlx::kWlxSasActionNone;
  for (;;) {
    const int result = RunUnlockDialog(ctx, wlx::kWlxSasTypeCtrlAltDel);
    if (result == wlx::kWlxDlgSas) {
      ClearCredentials();
      // Without a disconnect, 101 just ends the dialog with no action and the workstation stays
      // locked.
      if (!disconnected_) return wlx::kWlxSasActionNone;
      // Used up here, so that one disconnect diverts one SAS; the next one gets our unlock dialog
      // again.
      disconnected_ = 0;
      return SystemWkstaLockedSAS(ctx, wlx::kWlxSasTypeCtrlAltDel);
    }
    if (result == kResultOk) {
      const int handed = gina::HandOverUnlock([&] { return SystemWkstaLockedSAS(ctx, wlx::kWlxSasTypeCtrlAltDel); });
      ClearCredentials();
      // As at logon, a refused unlock brings the dialog back rather than returning to Winlogon.
      if (handed == wlx::kWlxSasActionNone) continue;
      return handed;
    }
    if (result == kResultEmergency) {
      const int handed = RunEmergencyUnlock(ctx, wlx::kWlxSasTypeCtrlAltDel);
      ClearCredentials();
      // There is no retry here: a failed or cancelled emergency unlock returns no action, and the
      // user starts again with a new SAS.
      return handed;
    }
    ClearCredentials();
    return ActionOfResult(result);
  }
}

int StubGina::RunEmergencyLogon(GinaContext* context, wlx::DWORD sas_type, const LoggedOutArgs& args) {
  for (;;) {
    EmergencyPasswordDialog dialog(context, instance_, this);
    const int result = static_cast<int>(dialog.DoModal());
    // Another Ctrl+Alt+Del while the password is asked for ends the dialog with 101; it is simply
    // opened again as a new object.
    if (result == wlx::kWlxDlgSas) continue;
    if (result == kResultOk) return SystemLoggedOutSAS(context, sas_type, args);
    // A cancel, a time-out or a logoff all give up the emergency logon.
    return wlx::kWlxSasActionNone;
  }
}

int StubGina::RunEmergencyUnlock(GinaContext* context, wlx::DWORD sas_type) {
  for (;;) {
    EmergencyPasswordDialog dialog(context, instance_, this);
    const int result = static_cast<int>(dialog.DoModal());
    // The same loop as for the logon; only the system call after a correct password differs.
    if (result == wlx::kWlxDlgSas) continue;
    if (result == kResultOk) return SystemWkstaLockedSAS(context, sas_type);
    return wlx::kWlxSasActionNone;
  }
}

wlx::BOOL StubGina::WlxActivateUserShell(wlx::PVOID context, wlx::PWSTR desktop_name, wlx::PWSTR logon_script,
                                         wlx::PVOID environment) {
  return system_.WlxActivateUserShell(ContextOf(context)->systemGinaContext, desktop_name, logon_script, environment);
}

int StubGina::WlxLoggedOnSAS(wlx::PVOID context, wlx::DWORD sas_type, wlx::PVOID reserved) {
  return system_.WlxLoggedOnSAS(ContextOf(context)->systemGinaContext, sas_type, reserved);
}

wlx::BOOL StubGina::WlxIsLockOk(wlx::PVOID context) {
  return system_.WlxIsLockOk(ContextOf(context)->systemGinaContext);
}

wlx::BOOL StubGina::WlxIsLogoffOk(wlx::PVOID context) {
  return system_.WlxIsLogoffOk(ContextOf(context)->systemGinaContext);
}

void StubGina::WlxLogoff(wlx::PVOID context) { system_.WlxLogoff(ContextOf(context)->systemGinaContext); }

void StubGina::WlxShutdown(wlx::PVOID context, wlx::DWORD shutdown_type) {
  system_.WlxShutdown(ContextOf(context)->systemGinaContext, shutdown_type);
}

// The functions of later versions answer FALSE when the system GINA did
// not provide them.
wlx::BOOL StubGina::WlxScreenSaverNotify(wlx::PVOID context, wlx::BOOL* secure) {
  if (system_.WlxScreenSaverNotify == nullptr) return wlx::kFalse;
  return system_.WlxScreenSaverNotify(ContextOf(context)->systemGinaContext, secure);
}

wlx::BOOL StubGina::WlxStartApplication(wlx::PVOID context, wlx::PWSTR desktop_name, wlx::PVOID environment,
                                        wlx::PWSTR command_line) {
  if (system_.WlxStartApplication == nullptr) return wlx::kFalse;
  return system_.WlxStartApplication(ContextOf(context)->systemGinaContext, desktop_name, environment, command_line);
}

wlx::BOOL StubGina::WlxNetworkProviderLoad(wlx::PVOID context, wlx::WlxMprNotifyInfo* mpr_notify_info) {
  if (system_.WlxNetworkProviderLoad == nullptr) return wlx::kFalse;
  return system_.WlxNetworkProviderLoad(ContextOf(context)->systemGinaContext, mpr_notify_info);
}

wlx::BOOL StubGina::WlxDisplayStatusMessage(wlx::PVOID context, wlx::HDESK desktop, wlx::DWORD options,
                                            wlx::PWSTR title, wlx::PWSTR message) {
  if (system_.WlxDisplayStatusMessage == nullptr) return wlx::kFalse;
  return system_.WlxDisplayStatusMessage(ContextOf(context)->systemGinaContext, desktop, options, title, message);
}

wlx::BOOL StubGina::WlxGetStatusMessage(wlx::PVOID context, wlx::DWORD* options, wlx::PWSTR message,
                                        wlx::DWORD buffer_size) {
  if (system_.WlxGetStatusMessage == nullptr) return wlx::kFalse;
  return system_.WlxGetStatusMessage(ContextOf(context)->systemGinaContext, options, message, buffer_size);
}

wlx::BOOL StubGina::WlxRemoveStatusMessage(wlx::PVOID context) {
  if (system_.WlxRemoveStatusMessage == nullptr) return wlx::kFalse;
  return system_.WlxRemoveStatusMessage(ContextOf(context)->systemGinaContext);
}

wlx::BOOL StubGina::WlxGetConsoleSwitchCredentials(wlx::PVOID context, wlx::PVOID credentials_info) {
  if (system_.WlxGetConsoleSwitchCredentials == nullptr) return wlx::kFalse;
  return system_.WlxGetConsoleSwitchCredentials(ContextOf(context)->systemGinaContext, credentials_info);
}

void StubGina::WlxReconnectNotify(wlx::PVOID context) {
  // Set before the null test, so the state is right even if the system GINA has no such function.
  disconnected_ = 0;
  if (system_.WlxReconnectNotify != nullptr) system_.WlxReconnectNotify(ContextOf(context)->systemGinaContext);
}

void StubGina::WlxDisconnectNotify(wlx::PVOID context) {
  // Read by WlxWkstaLockedSAS when the unlock dialog ends with 101. A reconnect that comes first
  // withdraws it.
  disconnected_ = 1;
  if (system_.WlxDisconnectNotify != nullptr) system_.WlxDisconnectNotify(ContextOf(context)->systemGinaContext);
}

// The qualification is needed: an unqualified name would find this method and call itself without
// end.
std::uint32_t StubGina::VerifyEmergencyKey(std::u16string_view key) { return torven::VerifyEmergencyKey(key); }

// Does nothing and reports 0 by default; MHubGina overrides both notifications to report the
// change.
int StubGina::OnChangePasswordNotify(wlx::HANDLE, wlx::WlxMprNotifyInfo*, wlx::DWORD) { return 0; }

int StubGina::OnChangePasswordNotifyEx(wlx::HANDLE, wlx::WlxMprNotifyInfo*, wlx::DWORD, wlx::PWSTR, wlx::PVOID) {
  return 0;
}

// The store belongs to the process, not to a context, so a new set of credentials serves whichever
// hand-over comes next.
void StubGina::SetCredentials(const char16_t* domain, const char16_t* user, const char16_t* password) {
  gina::StoredCredentials::Process().Set(domain, user, password);
}

void StubGina::ClearCredentials() { gina::StoredCredentials::Process().Clear(); }

}  // namespace torven::GINACOMMON
