// The verification and identification parameters of an application, set by
// NvBioSPI_InitVerifyParameter / NvBioSPI_InitIdentifyParameter and read by
// the status checks (security_status.h): the ceiling of the false match rate
// the application may ask for, the failure limit and lock minutes, whether
// achieved rates are disclosed, and the challenge type with its key text.
//
// The two kinds differ only in their value names and cache slots, so both
// go through one table (MatchKind).
#pragma once

#include <cstdint>
#include <optional>

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"

namespace torven::cryptobridge {

// Where one kind of match keeps its parameters and status.
struct MatchKind {
  const char* ceiling;
  const char* limit;
  const char* lock_minutes;
  const char* disclosure;
  const char* challenge_type;
  const char* challenge_key;
  const char* challenge_key_length;
  const char* locked_until;    // UserInfo
  const char* last_result;     // UserInfo: verification result, or number of candidates
  const char* failure_count;   // UserInfo
  CachedInt ceiling_slot;
  CachedInt limit_slot;
  CachedInt disclosure_slot;
};

extern const MatchKind kVerifyKind;
extern const MatchKind kIdentifyKind;

// NvBioSPI_InitVerifyParameter / InitIdentifyParameter (administration context).
BioAPI_RETURN InitMatchParameter(CAppContext& context, const MatchKind& kind, const char* name, BioAPI_FMR ceiling,
                                 std::int32_t failure_limit, std::int32_t lock_minutes, std::uint8_t disclose,
                                 const NvBioSPI_CHALLENGE_PARAM& challenge, const char* administrator_text);

// A cached parameter of the context's application; on a miss it is read
// from the application key and cached. nullopt when it cannot be read.
std::optional<std::int32_t> LookupSetting(CAppContext& context, const char* value, CachedInt slot);

// Whether the application's failure limit of this kind is not 0 (a limit
// that cannot be read counts as 0).
bool IsLockEnabled(CAppContext& context, const MatchKind& kind);
bool IsVerifyLockEnabled(CAppContext& context);
bool IsIdentifyLockEnabled(CAppContext& context);

}  // namespace torven::cryptobridge
