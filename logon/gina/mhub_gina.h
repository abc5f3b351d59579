// The classic module's GINA object: the chaining GINA with the framework
// object of the logon modules (server settings, emergency-key mode,
// security log). It decides when a call goes straight to the system GINA
// (remote sessions without REMOTE_AUTH, a session opened with the
// emergency key) and runs the finger-vein logon and unlock dialogs.
#pragma once

#include <atomic>
#include <cstdint>

#include "logon/common/auth_run/auth_run.h"
#include "logon/common/finger_watcher/finger_watcher.h"
#include "logon/common/server/mhub_base.h"
#include "logon/gina/stub_gina.h"

namespace torven {

namespace wlx = platform::gina;

class MHubGina : public GINACOMMON::StubGina, public MHubBase {
 public:
  MHubGina() = default;
  ~MHubGina() override = default;

  wlx::BOOL CreateContext(wlx::HANDLE wlx, wlx::PVOID winlogon_functions, wlx::PVOID* context) override;
  void WlxDisplaySASNotice(wlx::PVOID context) override;
  int WlxLoggedOutSAS(wlx::PVOID context, wlx::DWORD sas_type, wlx::Luid* authentication_id, wlx::PSID logon_sid,
                      wlx::DWORD* options, wlx::HANDLE* token, wlx::WlxMprNotifyInfo* mpr_notify_info,
                      wlx::PVOID* profile) override;
  void WlxDisplayLockedNotice(wlx::PVOID context) override;
  int WlxWkstaLockedSAS(wlx::PVOID context, wlx::DWORD sas_type) override;
  std::uint32_t VerifyEmergencyKey(std::u16string_view key) override;
  int OnChangePasswordNotify(wlx::HANDLE wlx, wlx::WlxMprNotifyInfo* notify_info, wlx::DWORD change_info) override;
  int OnChangePasswordNotifyEx(wlx::HANDLE wlx, wlx::WlxMprNotifyInfo* notify_info, wlx::DWORD change_info,
                               wlx::PWSTR provider_name, wlx::PVOID reserved) override;
  int RunEmergencyUnlock(GINACOMMON::GinaContext* context, wlx::DWORD sas_type) override;
  int RunEmergencyLogon(GINACOMMON::GinaContext* context, wlx::DWORD sas_type,
                        const GINACOMMON::LoggedOutArgs& args) override;
  int RunLogonDialog(GINACOMMON::GinaContext* context, wlx::DWORD sas_type,
                     const GINACOMMON::LoggedOutArgs& args) override;
  int RunUnlockDialog(GINACOMMON::GinaContext* context, wlx::DWORD sas_type) override;

  com::HRESULT RefreshServerSettings() { return FetchServerSettings(); }
  bool IsAutoWatchEnabled() const { return autoWatch_.load() != 0; }

  // Where the modality provider and the watcher's device adapter come from
  // (tests replace them).
  logon::ModalityProviderCreator create_provider = logon::CreateConfiguredModalityProvider;
  CFingerWatcher::AdapterCreator create_adapter = CFingerWatcher::CreateConfiguredAdapter;

 private:
  std::atomic<std::int32_t> autoWatch_{0};
};

// The process-wide GINA object behind the exports, made at its first use.
MHubGina& GetGina();

}  // namespace torven
