// The context Winlogon keeps for the classic module and hands back with
// every call: the system GINA's own context, Winlogon's handle, our copy of
// Winlogon's dispatch table (each entry replaced by an interception), and
// the state that lives as long as the Winlogon process (the emergency-logon
// mark and the authentication lock-out).
#pragma once

#include <cstdint>

#include "logon/common/auth_run/auth_run.h"
#include "platform/gina.h"

namespace torven::gina {

namespace wlx = platform::gina;

struct GinaContext {
  wlx::PVOID systemGinaContext = nullptr;
  wlx::HANDLE winlogonHandle = nullptr;
  wlx::WlxDispatch dispatch{};
  wlx::WlxDispatch* dispatchTable = nullptr;  // &dispatch once made
  std::int32_t emergencyLogon = 0;
  // failedAttempts and lockUntil of the authentication lock-out: they cover
  // the logon and the unlock dialog alike and end with Winlogon.
  logon::LockOut lockOut;
};

}  // namespace torven::gina
