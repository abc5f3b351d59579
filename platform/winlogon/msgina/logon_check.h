// How the system GINA checks a typed logon: one place, so the check can
// move to another service without touching the dialogs.
#pragma once

#include <string_view>

#include "platform/result.h"

namespace torven::platform::msgina {

enum class LogonKind { kInteractive, kUnlock };

// 0 when `password` is right for the account and it may log on this way,
// the logon then opened (or, for an unlock, the session's lock lifted); else
// the account store's Win32 error (1326 wrong user or password, 1907 must
// change, 1330 expired, 1331 disabled, 1909 locked out, 1312 no locked
// logon to unlock, ...).
Win32Error CheckLogon(std::u16string_view domain, std::u16string_view user, std::u16string_view password,
                      LogonKind kind);

}  // namespace torven::platform::msgina
