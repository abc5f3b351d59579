// MSGINA.DLL's exports: the GINA interface over one context per process.
// The context is the module's (released when it unloads), so the context
// handed to Winlogon stays valid as long as the module is loaded.
#include <memory>

#include "platform/module_loader.h"
#include "platform/winlogon/msgina/msgina_gina.h"
#include "platform/winlogon/msgina/msgina_resources.h"

namespace torven::platform::msgina {
namespace {

// Null until WlxInitialize runs; the other exports reach the context through the pointer Winlogon
// passes back, not through this variable.
std::unique_ptr<MsginaContext> module_context;

// The cast is unchecked, so `context` must be the pointer that WlxInitialize gave out, and not
// null.
MsginaContext& ContextOf(PVOID context) { return *static_cast<MsginaContext*>(context); }

}  // namespace
}  // namespace torven::platform::msgina

using namespace torven::platform::gina;
using torven::platform::msgina::ContextOf;
using torven::platform::msgina::MsginaContext;
using torven::platform::msgina::module_context;
namespace msgina = torven::platform::msgina;

// Its instance handle, so a chaining GINA can load the system GINA's icons.
TORVEN_MODULE_INSTANCE_EXPORT(msgina::Resources())

TORVEN_GINA_EXPORT BOOL WlxNegotiate(DWORD winlogon_version, DWORD* dll_version) {
  // On refusal *dll_version is left unwritten, so the caller may read it only after kTrue.
  if (dll_version == nullptr || winlogon_version < kWlxVersion1_0) return kFalse;
  *dll_version = msgina::AnswerVersion(winlogon_version);
  return kTrue;
}

TORVEN_GINA_EXPORT BOOL WlxInitialize(PWSTR, HANDLE wlx, PVOID, PVOID winlogon_functions, PVOID* wlx_context) {
  if (winlogon_functions == nullptr || wlx_context == nullptr) return kFalse;
  // A second initialisation destroys the earlier context, which ends the life of the pointer given
  // out before.
  module_context = std::make_unique<MsginaContext>();
  module_context->wlx = wlx;
  // The table is kept by pointer, not copied: Winlogon must keep it alive for as long as it calls
  // into this module.
  module_context->dispatch = static_cast<const WlxDispatch*>(winlogon_functions);
  const WlxDispatch& dispatch = *module_context->dispatch;
  // Entries of the table may be null, so each is tested before its call.
  if (dispatch.WlxUseCtrlAltDel != nullptr) dispatch.WlxUseCtrlAltDel(wlx);
  // This time-out applies to the dialogs run later through the table; when it passes, Winlogon
  // ends them with 102.
  if (dispatch.WlxSetTimeout != nullptr) dispatch.WlxSetTimeout(wlx, msgina::kInputTimeoutSeconds);
  *wlx_context = module_context.get();
  return kTrue;
}

TORVEN_GINA_EXPORT void WlxDisplaySASNotice(PVOID context) {
  // Modal: the call comes back only once the notice has ended, and Winlogon's thread is inside it
  // until then.
  msgina::DisplayNotice(ContextOf(context), msgina::kWelcomeDialog);
}

TORVEN_GINA_EXPORT int WlxLoggedOutSAS(PVOID context, DWORD sas_type, Luid* logon_id, PSID, DWORD* options,
                                       HANDLE* token, WlxMprNotifyInfo* mpr_info, PVOID* profile) {
  return msgina::LoggedOutSas(ContextOf(context), sas_type, logon_id, options, token, mpr_info, profile);
}

TORVEN_GINA_EXPORT BOOL WlxActivateUserShell(PVOID, PWSTR, PWSTR, PVOID) { return kTrue; }

TORVEN_GINA_EXPORT int WlxLoggedOnSAS(PVOID context, DWORD sas_type, PVOID) {
  return msgina::LoggedOnSas(ContextOf(context), sas_type);
}

TORVEN_GINA_EXPORT void WlxDisplayLockedNotice(PVOID context) {
  msgina::DisplayNotice(ContextOf(context), msgina::kLockedDialog);
}

TORVEN_GINA_EXPORT int WlxWkstaLockedSAS(PVOID context, DWORD sas_type) {
  return msgina::WkstaLockedSas(ContextOf(context), sas_type);
}

// Lock and logoff are never vetoed here: both questions get yes whatever the context holds.
TORVEN_GINA_EXPORT BOOL WlxIsLockOk(PVOID) { return kTrue; }
TORVEN_GINA_EXPORT BOOL WlxIsLogoffOk(PVOID) { return kTrue; }

TORVEN_GINA_EXPORT void WlxLogoff(PVOID context) {
  MsginaContext& gina = ContextOf(context);
  // With the flag down IsLockingUser matches nobody, so no unlock can succeed until LoggedOutSas
  // records a new account.
  gina.logged_on = false;
  gina.domain.clear();
  gina.user.clear();
}

// Empty, but the export has to exist: it is one of the twelve without which the bind fails with
// 127.
TORVEN_GINA_EXPORT void WlxShutdown(PVOID, DWORD) {}
// From here on come the exports that may be missing from a GINA. None of them touches the context
// or writes to its output parameters.
TORVEN_GINA_EXPORT BOOL WlxScreenSaverNotify(PVOID, BOOL*) { return kTrue; }
TORVEN_GINA_EXPORT BOOL WlxStartApplication(PVOID, PWSTR, PVOID, PWSTR) { return kFalse; }
TORVEN_GINA_EXPORT BOOL WlxNetworkProviderLoad(PVOID, WlxMprNotifyInfo*) { return kFalse; }
TORVEN_GINA_EXPORT BOOL WlxDisplayStatusMessage(PVOID, HDESK, DWORD, PWSTR, PWSTR) { return kTrue; }
TORVEN_GINA_EXPORT BOOL WlxGetStatusMessage(PVOID, DWORD*, PWSTR, DWORD) { return kFalse; }
TORVEN_GINA_EXPORT BOOL WlxRemoveStatusMessage(PVOID) { return kTrue; }
TORVEN_GINA_EXPORT BOOL WlxGetConsoleSwitchCredentials(PVOID, PVOID) { return kFalse; }
TORVEN_GINA_EXPORT void WlxReconnectNotify(PVOID) {}
TORVEN_GINA_EXPORT void WlxDisconnectNotify(PVOID) {}
