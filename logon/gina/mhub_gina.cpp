/*
 * Stands between the exports and StubGina and sets passThrough_ before handing on the notices, the
 * locked SAS and an ordinary logged-out SAS. That flag decides whether StubGina shows this
 * module's dialogs or calls the system GINA. StubGina in turn calls back into the virtual Run
 * methods here to show the logon and unlock dialogs and to choose the emergency path. Password
 * changes go to the logon code together with the event log and the provider creator.
 */
#include "logon/gina/mhub_gina.h"

#include "logon/common/auth_run/logon_notices.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/gina/logon_dialog.h"
#include "logon/gina/unlock_dialog.h"
#include "platform/session.h"

namespace torven {
namespace {

using GINACOMMON::GinaContext;

GinaContext* ContextOf(wlx::PVOID context) { return static_cast<GinaContext*>(context); }

// A null pointer must not reach the string_view constructor, which would read through it to find
// the length.
std::u16string_view TextOf(const char16_t* text) { return text != nullptr ? text : u""; }

// A password change the system GINA reports: the notice's user name may
// carry its domain ("user@domain" or "domain\user"); else the notice's
// domain is the account's.
logon::LogonName AccountOf(const wlx::WlxMprNotifyInfo& info) {
  const std::u16string_view name = TextOf(info.pszUserName);
  if (name.find_first_of(u"@\\") != std::u16string_view::npos) return logon::SplitLogonName(name);
  return {std::u16string(TextOf(info.pszDomain)), std::u16string(name)};
}

}  // namespace

MHubGina& GetGina() {
  // Built on the first call and shared by the exports and the module's load hook, so state such as
  // passThrough_ carries over from one call to the next.
  static MHubGina gina;
  return gina;
}

wlx::BOOL MHubGina::CreateContext(wlx::HANDLE wlx, wlx::PVOID winlogon_functions, wlx::PVOID* context) {
  if (!StubGina::CreateContext(wlx, winlogon_functions, context)) return wlx::kFalse;
  autoWatch_.store(1);
  return wlx::kTrue;
}

void MHubGina::WlxDisplaySASNotice(wlx::PVOID context) {
  passThrough_ = platform::IsRemoteSession() ? 1 : 0;
  StubGina::WlxDisplaySASNotice(context);
}

void MHubGina::WlxDisplayLockedNotice(wlx::PVOID context) {
  // A local session opened with the emergency key keeps the system GINA's locked notice, as
  // emergencyLogon stays 1 until the next ordinary logged-out SAS resets it.
  passThrough_ = platform::IsRemoteSession() ? 1 : ContextOf(context)->emergencyLogon;
  StubGina::WlxDisplayLockedNotice(context);
}

int MHubGina::WlxWkstaLockedSAS(wlx::PVOID context, wlx::DWORD sas_type) {
  if (platform::IsRemoteSession()) {
    // Unlike the locked notice, which a remote session always passes through, the SAS itself
    // reaches our unlock dialog when remote authentication is on.
    passThrough_ = IsRemoteAuthEnabled() ? 0 : 1;
  } else {
    passThrough_ = ContextOf(context)->emergencyLogon;
  }
  return StubGina::WlxWkstaLockedSAS(context, sas_type);
}

int MHubGina::WlxLoggedOutSAS(wlx::PVOID context, wlx::DWORD sas_type, wlx::Luid* authentication_id,
                              wlx::PSID logon_sid, wlx::DWORD* options, wlx::HANDLE* token,
                              wlx::WlxMprNotifyInfo* mpr_notify_info, wlx::PVOID* profile) {
  // An already authenticated logon needs no dialog, so it leaves passThrough_ and autoWatch_ as
  // they were.
  if (sas_type == wlx::kWlxSasTypeAuthenticated) {
    return StubGina::WlxLoggedOutSAS(context, sas_type, authentication_id, logon_sid, options, token,
                                     mpr_notify_info, profile);
  }
  (void)RefreshServerSettings();
  (void)UploadSecurityLog();
  if (platform::IsRemoteSession()) {
    const bool remote_auth = IsRemoteAuthEnabled();
    passThrough_ = remote_auth ? 0 : 1;
    if (remote_auth) {
      // Loads the framework ahead of the dialog; the outcome is not needed.
      com::ComPtr<modalhub::IMHubModalityProvider> provider;
      (void)create_provider(&provider);
    }
  } else {
    passThrough_ = 0;
  }
  const int result = StubGina::WlxLoggedOutSAS(context, sas_type, authentication_id, logon_sid, options, token,
                                               mpr_notify_info, profile);
  const bool asleep = result == wlx::kWlxSasActionShutdownSleep || result == wlx::kWlxSasActionShutdownHibernate;
  // Standby and hibernate switch the automatic watch off for the logon screen that follows; a
  // later SAS with another result switches it on again.
  autoWatch_.store(asleep ? 0 : 1);
  return result;
}

int MHubGina::RunLogonDialog(GinaContext* context, wlx::DWORD, const GINACOMMON::LoggedOutArgs&) {
  LogonDialog dialog(context, instance(), *this);
  return static_cast<int>(dialog.DoModal());
}

int MHubGina::RunUnlockDialog(GinaContext* context, wlx::DWORD) {
  UnlockDialog dialog(context, instance(), *this);
  return static_cast<int>(dialog.DoModal());
}

int MHubGina::RunEmergencyLogon(GinaContext* context, wlx::DWORD sas_type, const GINACOMMON::LoggedOutArgs& args) {
  // In emergency-key mode the system GINA takes the logon directly; otherwise StubGina asks for
  // the emergency password first.
  if (IsEmergencyKeyMode()) return SystemLoggedOutSAS(context, sas_type, args);
  return StubGina::RunEmergencyLogon(context, sas_type, args);
}

int MHubGina::RunEmergencyUnlock(GinaContext* context, wlx::DWORD sas_type) {
  if (IsEmergencyKeyMode()) return SystemWkstaLockedSAS(context, sas_type);
  return StubGina::RunEmergencyUnlock(context, sas_type);
}

std::uint32_t MHubGina::VerifyEmergencyKey(std::u16string_view key) {
  const MHubEventLog log(setting_.GetApplication());
  std::u16string error_text;
  return logon::CheckEmergencyKeyAndLog(*this, log, key, error_text);
}

int MHubGina::OnChangePasswordNotify(wlx::HANDLE, wlx::WlxMprNotifyInfo* notify_info, wlx::DWORD) {
  // Checked first because AccountOf dereferences the notice.
  if (notify_info == nullptr) return static_cast<int>(com::E_POINTER);
  const MHubEventLog log(setting_.GetApplication());
  const logon::LogonName account = AccountOf(*notify_info);
  return static_cast<int>(logon::NotifyPasswordChange(log, create_provider, account.domain, account.user,
                                                      TextOf(notify_info->pszOldPassword),
                                                      TextOf(notify_info->pszPassword)));
}

int MHubGina::OnChangePasswordNotifyEx(wlx::HANDLE wlx, wlx::WlxMprNotifyInfo* notify_info, wlx::DWORD change_info,
                                       wlx::PWSTR, wlx::PVOID) {
  return OnChangePasswordNotify(wlx, notify_info, change_info);
}

}  // namespace torven
