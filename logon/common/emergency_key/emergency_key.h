// The emergency key's digest, the one home of its form for the whole
// system: 40 lower-case hexadecimal digits of SHA-1 over the installation
// GUID's 16 bytes (in GUID-structure memory order) followed by the key's
// UTF-8 bytes without a terminator. The administration program writes it as
// EMKEY; the logon modules and the sign-on program compare against it.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/result.h"

namespace torven {

// The digest of `key` under the installation GUID text `guid`: S_OK, or
// CO_E_CLASSSTRING for a GUID text that is not braced GUID text, the
// conversion's or hash's error.
com::HRESULT ComputeEmergencyKeyDigest(std::u16string_view guid, std::u16string_view key, std::u16string& digest);
// The same under the product root's GUID (its read error as an HRESULT).
com::HRESULT ComputeEmergencyKeyDigest(std::u16string_view key, std::u16string& digest);

// 0 when `key`'s digest equals EMKEY exactly (compared in constant time),
// 86 when it differs; else the error of reading EMKEY or of the digest.
std::uint32_t VerifyEmergencyKey(std::u16string_view key);

}  // namespace torven
