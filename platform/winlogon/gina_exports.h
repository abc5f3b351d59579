// Inside Winlogon: the GINA module's exports, bound by name.
#pragma once

#include "platform/gina.h"
#include "platform/module_loader.h"
#include "platform/result.h"

namespace torven::platform::winlogon {

class GinaExports {
 public:
  // Binds the exports of `module`: 127 when one of the twelve every GINA has
  // is missing; the later versions' functions may be missing (null).
  [[nodiscard]] static Result<GinaExports> Bind(const Module& module);

  gina::WlxNegotiateProc WlxNegotiate = nullptr;
  gina::WlxInitializeProc WlxInitialize = nullptr;
  gina::WlxDisplaySASNoticeProc WlxDisplaySASNotice = nullptr;
  gina::WlxLoggedOutSASProc WlxLoggedOutSAS = nullptr;
  gina::WlxActivateUserShellProc WlxActivateUserShell = nullptr;
  gina::WlxLoggedOnSASProc WlxLoggedOnSAS = nullptr;
  gina::WlxDisplayLockedNoticeProc WlxDisplayLockedNotice = nullptr;
  gina::WlxWkstaLockedSASProc WlxWkstaLockedSAS = nullptr;
  gina::WlxIsLockOkProc WlxIsLockOk = nullptr;
  gina::WlxIsLogoffOkProc WlxIsLogoffOk = nullptr;
  gina::WlxLogoffProc WlxLogoff = nullptr;
  gina::WlxShutdownProc WlxShutdown = nullptr;
  gina::WlxScreenSaverNotifyProc WlxScreenSaverNotify = nullptr;
  gina::WlxStartApplicationProc WlxStartApplication = nullptr;
  gina::WlxNetworkProviderLoadProc WlxNetworkProviderLoad = nullptr;
  gina::WlxDisplayStatusMessageProc WlxDisplayStatusMessage = nullptr;
  gina::WlxGetStatusMessageProc WlxGetStatusMessage = nullptr;
  gina::WlxRemoveStatusMessageProc WlxRemoveStatusMessage = nullptr;
  gina::WlxGetConsoleSwitchCredentialsProc WlxGetConsoleSwitchCredentials = nullptr;
  gina::WlxReconnectNotifyProc WlxReconnectNotify = nullptr;
  gina::WlxDisconnectNotifyProc WlxDisconnectNotify = nullptr;
};

}  // namespace torven::platform::winlogon
