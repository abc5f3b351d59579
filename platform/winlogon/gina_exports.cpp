/*
 * Looks up a GINA module's functions by export name and gathers them in one table of typed
 * pointers. The twelve required names are resolved first, and one missing name fails the whole
 * bind. The nine later ones are then tried one by one and stay null where the module lacks them.
 * The pointers are addresses inside the module, so the table is usable only while the module stays
 * loaded.
 */
#include "platform/winlogon/gina_exports.h"

namespace torven::platform::winlogon {
namespace {

template <class Proc>
bool BindOne(const Module& module, const char* name, Proc& proc) {
  // Only the name is checked, so Proc must match the export's real signature.
  proc = reinterpret_cast<Proc>(module.Resolve(name));
  return proc != nullptr;
}

}  // namespace

Result<GinaExports> GinaExports::Bind(const Module& module) {
  GinaExports e;
  // The chain stops at the first name that does not resolve; the half-filled table is then
  // dropped.
  const bool every_gina_has =
      BindOne(module, "WlxNegotiate", e.WlxNegotiate) && BindOne(module, "WlxInitialize", e.WlxInitialize) &&
      BindOne(module, "WlxDisplaySASNotice", e.WlxDisplaySASNotice) &&
      BindOne(module, "WlxLoggedOutSAS", e.WlxLoggedOutSAS) &&
      BindOne(module, "WlxActivateUserShell", e.WlxActivateUserShell) &&
      BindOne(module, "WlxLoggedOnSAS", e.WlxLoggedOnSAS) &&
      BindOne(module, "WlxDisplayLockedNotice", e.WlxDisplayLockedNotice) &&
      BindOne(module, "WlxWkstaLockedSAS", e.WlxWkstaLockedSAS) && BindOne(module, "WlxIsLockOk", e.WlxIsLockOk) &&
      BindOne(module, "WlxIsLogoffOk", e.WlxIsLogoffOk) && BindOne(module, "WlxLogoff", e.WlxLogoff) &&
      BindOne(module, "WlxShutdown", e.WlxShutdown);
  if (!every_gina_has) return Result<GinaExports>::Error(kErrorProcNotFound);
  (void)BindOne(module, "WlxScreenSaverNotify", e.WlxScreenSaverNotify);
  (void)BindOne(module, "WlxStartApplication", e.WlxStartApplication);
  (void)BindOne(module, "WlxNetworkProviderLoad", e.WlxNetworkProviderLoad);
  (void)BindOne(module, "WlxDisplayStatusMessage", e.WlxDisplayStatusMessage);
  (void)BindOne(module, "WlxGetStatusMessage", e.WlxGetStatusMessage);
  (void)BindOne(module, "WlxRemoveStatusMessage", e.WlxRemoveStatusMessage);
  (void)BindOne(module, "WlxGetConsoleSwitchCredentials", e.WlxGetConsoleSwitchCredentials);
  (void)BindOne(module, "WlxReconnectNotify", e.WlxReconnectNotify);
  (void)BindOne(module, "WlxDisconnectNotify", e.WlxDisconnectNotify);
  return e;
}

}  // namespace torven::platform::winlogon
