// The GINA object behind the classic module's 21 exports. It chains to the
// system GINA: it binds "MSGINA.DLL" by the negotiated version, keeps the
// context Winlogon hands back, hands every call it does not handle on, and
// puts its own welcome, locked, logon, unlock and emergency dialogs in front
// of the system GINA's. A person it verified is logged on or unlocked by
// the system GINA, whose own dialog it fills through a window hook.
//
// Winlogon calls it from its one thread; the context's dispatch copy may be
// called from whatever thread the system GINA calls it on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logon/gina/gina_context.h"
#include "logon/gina/gina_dialog.h"
#include "logon/gina/system_gina.h"
#include "platform/gina.h"

namespace torven::GINACOMMON {

namespace wlx = platform::gina;
using gina::GinaContext;

// The arguments of WlxLoggedOutSAS after the context and the SAS type.
struct LoggedOutArgs {
  wlx::Luid* authentication_id = nullptr;
  wlx::PSID logon_sid = nullptr;
  wlx::DWORD* options = nullptr;
  wlx::HANDLE* token = nullptr;
  wlx::WlxMprNotifyInfo* mpr_notify_info = nullptr;
  wlx::PVOID* profile = nullptr;
};

class StubGina {
 public:
  StubGina();
  virtual ~StubGina();
  StubGina(const StubGina&) = delete;
  StubGina& operator=(const StubGina&) = delete;

  // The module's resources: its dialog templates and strings.
  void SetInstance(wlx::HINSTANCE instance) { instance_ = instance; }
  wlx::HINSTANCE instance() const { return instance_; }

  virtual wlx::BOOL CreateContext(wlx::HANDLE wlx, wlx::PVOID winlogon_functions, wlx::PVOID* context);

  // The 21 GINA functions.
  virtual wlx::BOOL WlxNegotiate(wlx::DWORD winlogon_version, wlx::DWORD* dll_version);
  virtual wlx::BOOL WlxInitialize(wlx::PWSTR window_station, wlx::HANDLE wlx, wlx::PVOID reserved,
                                  wlx::PVOID winlogon_functions, wlx::PVOID* context);
  virtual void WlxDisplaySASNotice(wlx::PVOID context);
  virtual int WlxLoggedOutSAS(wlx::PVOID context, wlx::DWORD sas_type, wlx::Luid* authentication_id,
                              wlx::PSID logon_sid, wlx::DWORD* options, wlx::HANDLE* token,
                              wlx::WlxMprNotifyInfo* mpr_notify_info, wlx::PVOID* profile);
  virtual wlx::BOOL WlxActivateUserShell(wlx::PVOID context, wlx::PWSTR desktop_name, wlx::PWSTR logon_script,
                                         wlx::PVOID environment);
  virtual int WlxLoggedOnSAS(wlx::PVOID context, wlx::DWORD sas_type, wlx::PVOID reserved);
  virtual void WlxDisplayLockedNotice(wlx::PVOID context);
  virtual int WlxWkstaLockedSAS(wlx::PVOID context, wlx::DWORD sas_type);
  virtual wlx::BOOL WlxIsLockOk(wlx::PVOID context);
  virtual wlx::BOOL WlxIsLogoffOk(wlx::PVOID context);
  virtual void WlxLogoff(wlx::PVOID context);
  virtual void WlxShutdown(wlx::PVOID context, wlx::DWORD shutdown_type);
  virtual wlx::BOOL WlxScreenSaverNotify(wlx::PVOID context, wlx::BOOL* secure);
  virtual wlx::BOOL WlxStartApplication(wlx::PVOID context, wlx::PWSTR desktop_name, wlx::PVOID environment,
                                        wlx::PWSTR command_line);
  virtual wlx::BOOL WlxNetworkProviderLoad(wlx::PVOID context, wlx::WlxMprNotifyInfo* mpr_notify_info);
  virtual wlx::BOOL WlxDisplayStatusMessage(wlx::PVOID context, wlx::HDESK desktop, wlx::DWORD options,
                                            wlx::PWSTR title, wlx::PWSTR message);
  virtual wlx::BOOL WlxGetStatusMessage(wlx::PVOID context, wlx::DWORD* options, wlx::PWSTR message,
                                        wlx::DWORD buffer_size);
  virtual wlx::BOOL WlxRemoveStatusMessage(wlx::PVOID context);
  virtual wlx::BOOL WlxGetConsoleSwitchCredentials(wlx::PVOID context, wlx::PVOID credentials_info);
  virtual void WlxReconnectNotify(wlx::PVOID context);
  virtual void WlxDisconnectNotify(wlx::PVOID context);

  // 0 on a match, 86 on a mismatch, else the error.
  virtual std::uint32_t VerifyEmergencyKey(std::u16string_view key);
  virtual int OnChangePasswordNotify(wlx::HANDLE wlx, wlx::WlxMprNotifyInfo* notify_info, wlx::DWORD change_info);
  virtual int OnChangePasswordNotifyEx(wlx::HANDLE wlx, wlx::WlxMprNotifyInfo* notify_info,
                                       wlx::DWORD change_info, wlx::PWSTR provider_name, wlx::PVOID reserved);
  // The verified account the next hand-over gives the system GINA.
  virtual void SetCredentials(const char16_t* domain, const char16_t* user, const char16_t* password);
  virtual int RunEmergencyUnlock(GinaContext* context, wlx::DWORD sas_type);
  virtual int RunEmergencyLogon(GinaContext* context, wlx::DWORD sas_type, const LoggedOutArgs& args);
  virtual int RunLogonDialog(GinaContext* context, wlx::DWORD sas_type, const LoggedOutArgs& args) = 0;
  virtual int RunUnlockDialog(GinaContext* context, wlx::DWORD sas_type) = 0;
  virtual void ClearCredentials();

  // Which library the system GINA comes from (tests give their own).
  std::function<std::unique_ptr<gina::SystemGinaLibrary>()> load_system_gina = gina::LoadSystemGinaLibrary;

  const gina::SystemGina& system() const { return system_; }
  wlx::DWORD winlogonVersion() const { return winlogonVersion_; }
  wlx::DWORD negotiatedVersion() const { return negotiatedVersion_; }
  bool disconnected() const { return disconnected_ != 0; }

 protected:
  // The system GINA's logged-out and locked SAS with the caller's arguments.
  int SystemLoggedOutSAS(GinaContext* context, wlx::DWORD sas_type, const LoggedOutArgs& args);
  int SystemWkstaLockedSAS(GinaContext* context, wlx::DWORD sas_type);
  // The welcome or locked notice of our own, run through the context.
  void ShowNotice(GinaContext* context, std::uint32_t template_id, std::u16string_view name);

  std::int32_t passThrough_ = 0;

 private:
  // The logon and unlock hand-over loops; 0 continues the loop.
  int HandOverResult(int result);

  wlx::HINSTANCE instance_ = nullptr;
  std::int32_t disconnected_ = 0;
  wlx::DWORD winlogonVersion_ = 0;
  wlx::DWORD negotiatedVersion_ = 0;
  gina::SystemGina system_;
  std::unique_ptr<gina::SystemGinaLibrary> library_;
  std::vector<std::unique_ptr<GinaContext>> contexts_;
};

// A dialog result that no row of the flows names: an action 1..17 is passed
// on, any other becomes none (2).
int ActionOfResult(int result);

}  // namespace torven::GINACOMMON
