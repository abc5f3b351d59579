// The system GINA ("MSGINA.DLL") behind the classic module: its entry
// points, bound by name as far as the negotiated interface version has
// them, and the library they live in.
#pragma once

#include <functional>
#include <memory>

#include "platform/gina.h"
#include "platform/module_loader.h"

namespace torven::gina {

namespace wlx = platform::gina;

// Where the entry points are looked up.
class SystemGinaLibrary {
 public:
  virtual ~SystemGinaLibrary() = default;
  // The export's address, or null.
  virtual void* Resolve(const char* name) const = 0;
};

// "MSGINA.DLL" from the modules folder; null when it does not load.
std::unique_ptr<SystemGinaLibrary> LoadSystemGinaLibrary();

struct SystemGina {
  wlx::WlxNegotiateProc WlxNegotiate = nullptr;
  wlx::WlxInitializeProc WlxInitialize = nullptr;
  wlx::WlxDisplaySASNoticeProc WlxDisplaySASNotice = nullptr;
  wlx::WlxLoggedOutSASProc WlxLoggedOutSAS = nullptr;
  wlx::WlxActivateUserShellProc WlxActivateUserShell = nullptr;
  wlx::WlxLoggedOnSASProc WlxLoggedOnSAS = nullptr;
  wlx::WlxDisplayLockedNoticeProc WlxDisplayLockedNotice = nullptr;
  wlx::WlxWkstaLockedSASProc WlxWkstaLockedSAS = nullptr;
  wlx::WlxIsLockOkProc WlxIsLockOk = nullptr;
  wlx::WlxIsLogoffOkProc WlxIsLogoffOk = nullptr;
  wlx::WlxLogoffProc WlxLogoff = nullptr;
  wlx::WlxShutdownProc WlxShutdown = nullptr;
  wlx::WlxScreenSaverNotifyProc WlxScreenSaverNotify = nullptr;
  wlx::WlxStartApplicationProc WlxStartApplication = nullptr;
  wlx::WlxNetworkProviderLoadProc WlxNetworkProviderLoad = nullptr;
  wlx::WlxDisplayStatusMessageProc WlxDisplayStatusMessage = nullptr;
  wlx::WlxGetStatusMessageProc WlxGetStatusMessage = nullptr;
  wlx::WlxRemoveStatusMessageProc WlxRemoveStatusMessage = nullptr;
  wlx::WlxGetConsoleSwitchCredentialsProc WlxGetConsoleSwitchCredentials = nullptr;
  wlx::WlxReconnectNotifyProc WlxReconnectNotify = nullptr;
  wlx::WlxDisconnectNotifyProc WlxDisconnectNotify = nullptr;
};

// Binds the twelve entry points every version has, negotiates
// `winlogon_version` with the system GINA (its answer goes to
// `*gina_version`), then binds what the answered version adds. FALSE when
// an entry point is missing, the system GINA refuses, or it answers a
// version other than 1.0 to 1.4.
wlx::BOOL BindSystemGina(const SystemGinaLibrary& library, wlx::DWORD winlogon_version, wlx::DWORD* gina_version,
                         SystemGina& gina);

}  // namespace torven::gina
