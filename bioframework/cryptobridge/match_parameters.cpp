/*
 * Stores an application's match parameters in its encrypted settings key and reads them back
 * through a cache. Setting them checks the texts, begins the settings change, checks the numbers
 * and the challenge, and only then writes value by value. The ceiling, failure limit and
 * disclosure flag also go into the cache, where LookupSetting finds them without opening the key.
 * Lock minutes and challenge values have no cache slot and are written to the key alone.
 */
#include "bioframework/cryptobridge/match_parameters.h"

#include <cstring>
#include <string_view>

#include "bioframework/cryptobridge/administration.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/text_arguments.h"

namespace torven::cryptobridge {

// The entries are matched to the fields of MatchKind by position, so both tables must change
// together with the order of that struct. Most fields share one type, and the compiler would
// accept two swapped names.
const MatchKind kVerifyKind{kVerifyCeilingValue,       kVerifyFailureLimitValue,       kVerifyLockMinutesValue,
                            kVerifyDisclosureValue,    kVerifyChallengeTypeValue,      kVerifyChallengeKeyValue,
                            kVerifyChallengeKeyLengthValue, kVerifyLockedUntilValue,   kLastVerifyResultValue,
                            kVerifyFailureCountValue,  CachedInt::kVerifyCeiling,      CachedInt::kVerifyLimit,
                            CachedInt::kVerifyDisclosure};

const MatchKind kIdentifyKind{kIdentifyCeilingValue,     kIdentifyFailureLimitValue,     kIdentifyLockMinutesValue,
                              kIdentifyDisclosureValue,  kIdentifyChallengeTypeValue,    kIdentifyChallengeKeyValue,
                              kIdentifyChallengeKeyLengthValue, kIdentifyLockedUntilValue, kLastIdentifyCountValue,
                              kIdentifyFailureCountValue, CachedInt::kIdentifyCeiling,   CachedInt::kIdentifyLimit,
                              CachedInt::kIdentifyDisclosure};

namespace {

// The key text of a type-40 challenge: 1 to 255 characters before its
// terminator, which must lie inside the field.
std::optional<std::string_view> ChallengeKeyText(const NvBioSPI_CHALLENGE_PARAM& challenge) {
  // Without a terminator strnlen returns the full field size, 272, which the upper limit then
  // rejects.
  const std::size_t length = strnlen(challenge.KeyText, sizeof challenge.KeyText);
  if (length == 0 || length > kMaxTextArgument) return std::nullopt;
  return std::string_view(challenge.KeyText, length);
}

BioAPI_RETURN CheckParameters(BioAPI_FMR ceiling, std::int32_t failure_limit, std::int32_t lock_minutes,
                              const NvBioSPI_CHALLENGE_PARAM& challenge) {
  // The first failing test decides the code. A ceiling of -1 is the lowest accepted, and 0 is
  // valid for the failure limit and the lock minutes. For a signed challenge the key text is not
  // looked at.
  if (ceiling < -1) return NVCB_BAD_FMR_CEILING;
  if (failure_limit < 0) return NVCB_BAD_FAILURE_LIMIT;
  if (lock_minutes < 0) return NVCB_BAD_LOCK_TIME;
  if (challenge.ChallengeType == NVCB_CHALLENGE_SIGNED) return BioAPI_OK;
  if (challenge.ChallengeType != NVCB_CHALLENGE_KEYED_HASH) return NVCB_BAD_CHALLENGE_TYPE;
  return ChallengeKeyText(challenge) ? BioAPI_OK : NVCB_BAD_CHALLENGE_KEY;
}

}  // namespace

BioAPI_RETURN InitMatchParameter(CAppContext& context, const MatchKind& kind, const char* name, BioAPI_FMR ceiling,
                                 std::int32_t failure_limit, std::int32_t lock_minutes, std::uint8_t disclose,
                                 const NvBioSPI_CHALLENGE_PARAM& challenge, const char* administrator_text) {
  if (BioAPI_RETURN code = CheckTextArguments(
          {{name, NVCB_BAD_APPLICATION_NAME}, {administrator_text, NVCB_BAD_ADMINISTRATOR_TEXT}})) {
    return code;
  }
  // This comes before the parameter check, so its refusal takes precedence over a bad parameter.
  // Both come before the first write below, so rejected parameters change none of these values.
  if (BioAPI_RETURN code = BeginSettingsChange(context, name, administrator_text)) return code;
  if (BioAPI_RETURN code = CheckParameters(ceiling, failure_limit, lock_minutes, challenge)) return code;

  CRegCtrl key;
  if (!key.Open(context.ApplicationKeyPath(), true, platform::registry::Access::kAll)) return NVCB_CANNOT_DO;
  const std::string_view id = context.identity_key();
  SettingsCache& caches = context.caches();
  const auto password = context.password();
  // Writes the key first and the cache second, so a failed write does not leave the cache with a
  // number that was not stored.
  const auto write_cached = [&](const char* value, CachedInt slot, std::int32_t number) {
    if (!key.SetEncryptedInt(value, number, password)) return false;
    caches.Put(id, slot, number);
    return true;
  };
  // The writes are separate steps: a failure returns at once, with the values before it already
  // stored and cached.
  if (!write_cached(kind.ceiling, kind.ceiling_slot, ceiling)) return NVCB_CANNOT_DO;
  if (!write_cached(kind.limit, kind.limit_slot, failure_limit)) return NVCB_CANNOT_DO;
  // The lock time and failure count live under UserInfo, so that key is needed as soon as a limit
  // other than 0 is set.
  if (failure_limit != 0 && !context.CreateUserInfoKey()) return NVCB_CANNOT_DO;
  if (!key.SetEncryptedInt(kind.lock_minutes, lock_minutes, password)) return NVCB_CANNOT_DO;
  // Only exactly 1 turns disclosure on; a 2, for example, is stored as 0.
  if (!write_cached(kind.disclosure, kind.disclosure_slot, disclose == 1 ? 1 : 0)) return NVCB_CANNOT_DO;
  if (!key.SetEncryptedInt(kind.challenge_type, static_cast<std::int32_t>(challenge.ChallengeType), password)) {
    return NVCB_CANNOT_DO;
  }
  // A signed challenge ends here and leaves any earlier key text and length in place; Respond does
  // not read them for that type.
  if (challenge.ChallengeType != NVCB_CHALLENGE_KEYED_HASH) return BioAPI_OK;

  // The dereference relies on CheckParameters having accepted this same key text above.
  const std::string_view text = *ChallengeKeyText(challenge);
  // The length is stored as its own value because Respond reads it first to size its read of the
  // text: a 10-character key stores 10, and 10 bytes are asked for later.
  if (!key.SetEncryptedBinary(kind.challenge_key, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                              password) ||
      !key.SetEncryptedInt(kind.challenge_key_length, static_cast<std::int32_t>(text.size()), password)) {
    return NVCB_CANNOT_DO;
  }
  return BioAPI_OK;
}

std::optional<std::int32_t> LookupSetting(CAppContext& context, const char* value, CachedInt slot) {
  if (!context.has_identity()) return std::nullopt;
  const std::string_view id = context.identity_key();
  // The cache is searched by application and slot, not by value name, so `value` and `slot` must
  // belong to the same setting. Failed reads are not cached, and the next call tries the key
  // again.
  if (auto cached = context.caches().Find(id, slot)) return cached;
  CRegCtrl key;
  if (!key.Open(context.ApplicationKeyPath(), false, platform::registry::Access::kRead)) return std::nullopt;
  auto read = key.GetEncryptedInt(value, context.password());
  if (!read) return std::nullopt;
  context.caches().Put(id, slot, *read);
  return *read;
}

bool IsLockEnabled(CAppContext& context, const MatchKind& kind) {
  const auto limit = LookupSetting(context, kind.limit, kind.limit_slot);
  return limit && *limit != 0;
}

bool IsVerifyLockEnabled(CAppContext& context) { return IsLockEnabled(context, kVerifyKind); }

bool IsIdentifyLockEnabled(CAppContext& context) { return IsLockEnabled(context, kIdentifyKind); }

}  // namespace torven::cryptobridge
