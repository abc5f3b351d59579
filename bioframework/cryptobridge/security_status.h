// The running status the service provider checks before each match and
// updates after it, for the host program (provider context):
//
//   check   refuses while a lock runs (0x81B); counts consecutive failed
//           matches in the UserInfo subkey and, at the failure limit, sets a
//           lock of the configured minutes (0x819); caps the requested false
//           match rate at the ceiling (0x81C) and reports the disclosure flag
//   update  records the result for the next challenge and, when a failure
//           limit is set, stores it for the next check
//
// Verification failures are counted against an anchor: the digest of the
// first reference that failed since the last success (NvSettingInfo33). A
// person with several references is compared with each in turn, so a check
// of the anchor counts one failed round, and a check of any other reference
// neither counts nor resets. A genuine person whose matching reference comes
// late is never locked out by the earlier ones, and another person's
// failures in between do not count against the first. A success, or a lock
// that has run out, resets the count. Identification counts every check
// after a result without candidates. Lock times are local time as a
// FILETIME count, on the injectable clock.
#pragma once

#include <cstdint>

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"

namespace torven::cryptobridge {

// 100-nanosecond units in a minute.
inline constexpr std::int64_t kFileTimeMinute = 600'000'000;

// The current local time as a FILETIME count.
std::int64_t LocalFileTimeNow();

// NvBioFPI_VerifySecurityStatas.
BioAPI_RETURN CheckVerifyStatus(CAppContext& host, const BioAPI_BIR* reference, BioAPI_FMR requested,
                                BioAPI_FMR* allowed, std::uint8_t* disclose);
// NvBioFPI_IdentifySecurityStatas.
BioAPI_RETURN CheckIdentifyStatus(CAppContext& host, BioAPI_FMR requested, BioAPI_FMR* allowed,
                                  std::uint8_t* disclose);
// NvBioFPI_UpdateVerifyStatus.
BioAPI_RETURN UpdateVerifyStatus(CAppContext& host, std::uint8_t result, const BioAPI_BIR* reference,
                                 BioAPI_FMR achieved, BioAPI_QUALITY quality);
// NvBioFPI_UpdateIdentifyStatus: copies the candidates (the caller frees its
// array before a challenge reads it).
BioAPI_RETURN UpdateIdentifyStatus(CAppContext& host, const std::uint32_t* count, BioAPI_CANDIDATE* const* candidates,
                                   BioAPI_QUALITY quality);

}  // namespace torven::cryptobridge
