// Logons go to the LSA, which checks the account and opens, or unlocks,
// the session's logon; its answers turn back into the account store's
// numbers the dialogs choose their messages by.
#include "platform/winlogon/msgina/logon_check.h"

#include "platform/accounts.h"
#include "platform/lsa.h"

namespace torven::platform::msgina {
namespace {

constexpr Win32Error kErrorNoSuchLogonSession = 1312;

Win32Error ErrorOf(const lsa::LogonOutcome& outcome) {
  switch (outcome.status) {
    case lsa::STATUS_SUCCESS: return kSuccess;
    case lsa::STATUS_LOGON_FAILURE: return kErrorLogonFailure;
    case lsa::STATUS_ACCOUNT_RESTRICTION:
      return outcome.substatus == lsa::STATUS_PASSWORD_EXPIRED ? kErrorPasswordExpired : kErrorAccountDisabled;
    case lsa::STATUS_PASSWORD_MUST_CHANGE: return kErrorPasswordMustChange;
    case lsa::STATUS_ACCOUNT_LOCKED_OUT: return kErrorAccountLockedOut;
    case lsa::STATUS_LOGON_TYPE_NOT_GRANTED: return kErrorLogonTypeNotGranted;
    case lsa::STATUS_NO_LOGON_SERVERS: return kErrorNoLogonServers;
    case lsa::STATUS_NO_SUCH_LOGON_SESSION: return kErrorNoSuchLogonSession;
    default: return kErrorInternal;
  }
}

}  // namespace

Win32Error CheckLogon(std::u16string_view domain, std::u16string_view user, std::u16string_view password,
                      LogonKind kind) {
  return ErrorOf(kind == LogonKind::kUnlock ? lsa::UnlockWorkstation(domain, user, password)
                                            : lsa::LogonInteractive(domain, user, password));
}

}  // namespace torven::platform::msgina
