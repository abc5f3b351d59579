// The emergency password: its digest, written as EMKEY of the product root
// for the logon modules and the sign-on program to check against, and the
// policy a new one must meet. The digest's form has one home
// (logon/common/emergency_key); this program only writes it.
#pragma once

#include <cstdint>
#include <string_view>

#include "logon/common/emergency_key/emergency_key.h"
#include "platform/com/hresult.h"
#include "platform/result.h"

namespace torven::useradmin {

// The digest of a password under the product root's GUID: S_OK or an
// HRESULT.
using torven::ComputeEmergencyKeyDigest;

// Writes the digest of `password` as REG_SZ EMKEY of the product root:
// S_OK, or an HRESULT (a Win32 error as HRESULT_FROM_WIN32).
com::HRESULT WriteEmergencyKey(std::u16string_view password);

// 0 when `password` has at least 6 UTF-16 units and holds an upper-case
// letter, a lower-case letter and a digit; 2245 when it is shorter; 1216
// when a class is missing. Classes are those of the user's default locale
// (the environment's, else C.UTF-8, else the classic one), asked of a
// locale object: the process's locale is never changed, so other threads
// formatting texts meanwhile are not disturbed.
platform::Win32Error CheckEmergencyPasswordPolicy(std::u16string_view password);

}  // namespace torven::useradmin
