/*
 * Decides before a match whether it may go ahead and at what false match rate, and records the
 * outcome afterwards. The verification and identification entry points share CheckStatus and
 * differ in the MatchKind they pass, which names the stored values and cache slots to use. A check
 * reads the last result that an update stored in the UserInfo subkey, so a match needs its check
 * before it and its update after it; the failure count moves in the check, not in the update. The
 * updates also put the result in the settings cache, with or without a lock enabled.
 */
#include "bioframework/cryptobridge/security_status.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <tuple>

#include "bioframework/cryptobridge/ccrypt.h"
#include "bioframework/cryptobridge/match_parameters.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "platform/clock.h"

namespace torven::cryptobridge {
namespace {

namespace registry = platform::registry;

// Seconds from 1601-01-01 (FILETIME's epoch) to 1970-01-01.
constexpr std::int64_t kFileTimeToUnixSeconds = 11'644'473'600;
constexpr std::int64_t kFileTimeSecond = 10'000'000;
constexpr std::uint8_t kHighestQuality = 100;
constexpr std::int32_t kMostFailures = std::numeric_limits<std::int32_t>::max();

bool OpenUserInfo(CAppContext& host, CRegCtrl& key, bool create) {
  return key.Open(host.ApplicationKeyPath() + "\\" + kUserInfoKeyName, create, registry::Access::kAll);
}

using Digest = std::array<std::uint8_t, 20>;

// Null data with a nonzero length gives nullopt, as does a failed hash or one that is not 20
// bytes; null data of length 0 is hashed as empty input.
std::optional<Digest> DigestOfData(const BioAPI_BIR& record) {
  const BioAPI_DATA& data = record.BiometricData;
  if (data.Data == nullptr && data.Length != 0) return std::nullopt;
  auto digest = CCrypt().Hash({static_cast<const std::uint8_t*>(data.Data), data.Length});
  if (!digest || digest->size() != 20) return std::nullopt;
  Digest bytes{};
  std::copy_n(digest->begin(), bytes.size(), bytes.begin());
  return bytes;
}

// Whether the last recorded match failed; nothing recorded counts as a
// success. For identification the value is the number of candidates, so 0
// is a failure for both kinds.
bool LastMatchFailed(CAppContext& host, const MatchKind& kind, const CRegCtrl& user_info) {
  const auto last = user_info.GetEncryptedInt(kind.last_result, host.password());
  return last && *last == 0;
}

enum class Anchor { kSame, kOther, kUnreadable };

// Whether `reference` is the verification anchor. No anchor stored yet is
// another reference.
Anchor CompareWithAnchor(CAppContext& host, const CRegCtrl& user_info, const BioAPI_BIR& reference) {
  const auto digest = DigestOfData(reference);
  if (!digest) return Anchor::kUnreadable;
  auto anchor = user_info.GetEncryptedBinary(kLastReferenceDigestValue, digest->size(), host.password());
  // Only a missing value means that no anchor exists yet; any other read error must stop the check
  // rather than pass as a different reference, which would leave the failure uncounted.
  if (!anchor) return anchor.error() == platform::kErrorFileNotFound ? Anchor::kOther : Anchor::kUnreadable;
  return std::ranges::equal(std::span(anchor->data(), anchor->size()), *digest) ? Anchor::kSame : Anchor::kOther;
}

// The count of consecutive failures for this check, written back; nullopt
// when the stored status cannot be read or written. `reference` is the
// verification's (null for identification); `lock_ran_out` restarts it.
std::optional<std::int32_t> CountFailures(CAppContext& host, const MatchKind& kind, CRegCtrl& user_info,
                                          const BioAPI_BIR* reference, bool lock_ran_out) {
  const auto password = host.password();
  std::int32_t count = 0;
  if (LastMatchFailed(host, kind, user_info) && !lock_ran_out) {
    auto previous = user_info.GetEncryptedInt(kind.failure_count, password);
    if (!previous) return std::nullopt;
    // Identification has no reference to compare, so it takes the counting path each time.
    const Anchor anchor = reference != nullptr ? CompareWithAnchor(host, user_info, *reference) : Anchor::kSame;
    if (anchor == Anchor::kUnreadable) return std::nullopt;
    // Another reference leaves the stored count alone, yet the limit is still tested against it.
    if (anchor == Anchor::kOther) return *previous;
    // A negative stored count restarts at 1, and at the maximum the count stays there: min(max,
    // max - 1) + 1 = max.
    count = *previous < 0 ? 1 : std::min(*previous, kMostFailures - 1) + 1;
  }
  if (!user_info.SetEncryptedInt(kind.failure_count, count, password)) return std::nullopt;
  return count;
}

// The lock part of a status check: 0 to go on, else the answer.
BioAPI_RETURN CheckLock(CAppContext& host, const MatchKind& kind, const BioAPI_BIR* reference, bool create_user_info) {
  CRegCtrl user_info;
  if (!OpenUserInfo(host, user_info, create_user_info)) return NVCB_CANNOT_DO;
  const auto password = host.password();
  const auto stored_lock = user_info.GetEncryptedInt64(kind.locked_until, password);
  const std::int64_t locked_until = stored_lock ? *stored_lock : 0;
  const std::int64_t now = LocalFileTimeNow();
  // The lock ends at the stored time itself: now equal to locked_until goes on.
  if (now < locked_until) return NVCB_LOCKED;
  // The expired time is cleared in the registry, while the local copy keeps the old value so that
  // CountFailures below can tell that a lock has run out. Without the clearing, every later check
  // would restart the count.
  if (!user_info.SetEncryptedInt64(kind.locked_until, 0, password)) return NVCB_CANNOT_DO;

  const auto count = CountFailures(host, kind, user_info, reference, locked_until != 0);
  if (!count) return NVCB_CANNOT_DO;
  const auto limit = LookupSetting(host, kind.limit, kind.limit_slot);
  if (!limit) return NVCB_CANNOT_DO;
  // A limit of 0 never locks. With a limit of 3 and the same reference, the check before the first
  // match stores 0, the checks after the first and second failures store 1 and 2, and the check
  // after the third reaches 3 and sets the lock.
  if (*limit == 0 || *count < *limit) return BioAPI_OK;

  CRegCtrl application;
  if (!application.Open(host.ApplicationKeyPath(), false, registry::Access::kRead)) return NVCB_CANNOT_DO;
  const auto minutes = application.GetEncryptedInt(kind.lock_minutes, password);
  if (!minutes) return NVCB_CANNOT_DO;
  // The 64-bit product matters: 5 minutes are 3,000,000,000 units, more than a signed 32-bit
  // number can hold. The count returns to 0 with the new lock.
  if (!user_info.SetEncryptedInt64(kind.locked_until, now + std::int64_t{*minutes} * kFileTimeMinute, password) ||
      !user_info.SetEncryptedInt(kind.failure_count, 0, password)) {
    return NVCB_CANNOT_DO;
  }
  return NVCB_LOCK_SET;
}

BioAPI_RETURN CheckStatus(CAppContext& host, const MatchKind& kind, const BioAPI_BIR* reference, bool create_user_info,
                          BioAPI_FMR requested, BioAPI_FMR* allowed, std::uint8_t* disclose) {
  const bool lock_enabled = IsLockEnabled(host, kind);
  CRegCtrl application;
  // The key must open even when no lock is enabled; the handle is not read here, and CheckLock
  // opens its own.
  if (!host.has_identity() ||
      !application.Open(host.ApplicationKeyPath(), false, registry::Access::kRead)) {
    return NVCB_CANNOT_DO;
  }
  // The lock comes before the ceiling, so a request above the ceiling can still count a failure or
  // set a lock.
  if (lock_enabled) {
    if (BioAPI_RETURN code = CheckLock(host, kind, reference, create_user_info)) return code;
  }
  const auto ceiling = LookupSetting(host, kind.ceiling, kind.ceiling_slot);
  if (!ceiling) return NVCB_CANNOT_DO;
  if (*ceiling < requested) {
    *allowed = *ceiling;
    return NVCB_FMR_ABOVE_CEILING;
  }
  *allowed = requested;
  const auto flag = LookupSetting(host, kind.disclosure, kind.disclosure_slot);
  if (!flag) return NVCB_CANNOT_DO;
  *disclose = *flag != 0 ? 1 : 0;
  return BioAPI_OK;
}

// The candidate's copy; nullopt when its pointer refers to nothing.
std::optional<RecordedCandidate> CopyCandidate(const BioAPI_CANDIDATE& candidate) {
  std::int32_t value = 0;
  if (candidate.Type == BioAPI_DB_TYPE) {
    if (candidate.BIR.BIRInDataBase == nullptr) return std::nullopt;
    std::memcpy(&value, *candidate.BIR.BIRInDataBase, sizeof value);
  } else {
    if (candidate.BIR.BIRInArray == nullptr) return std::nullopt;
    value = static_cast<std::int32_t>(*candidate.BIR.BIRInArray);
  }
  return RecordedCandidate{value, candidate.FMRAchieved};
}

}  // namespace

// Treats the local calendar fields as if they were UTC to get a second count, shifts it to the
// 1601 epoch and adds the fraction of a second from the UTC reading. Both parts come from one
// clock reading, so they belong to the same instant. Local 1970-01-01 00:00:01 with no fraction
// gives (1 + 11,644,473,600) * 10,000,000 = 116,444,736,010,000,000.
std::int64_t LocalFileTimeNow() {
  using namespace std::chrono;
  const std::uint64_t utc = platform::clock::FileTimeNow();
  const platform::LocalTime local = platform::clock::ToLocalTime(utc);
  const sys_days date = year_month_day{year{local.year}, month{local.month}, day{local.day}};
  const std::int64_t seconds = duration_cast<std::chrono::seconds>(date.time_since_epoch()).count() +
                               local.hour * 3600 + local.minute * 60 + local.second;
  return (seconds + kFileTimeToUnixSeconds) * kFileTimeSecond + static_cast<std::int64_t>(utc % kFileTimeSecond);
}

// Passes create as true, so with a lock enabled the first verification check can make the UserInfo
// subkey that UpdateVerifyStatus opens without creating.
BioAPI_RETURN CheckVerifyStatus(CAppContext& host, const BioAPI_BIR* reference, BioAPI_FMR requested,
                                BioAPI_FMR* allowed, std::uint8_t* disclose) {
  if (reference == nullptr || allowed == nullptr || disclose == nullptr) return NVCB_CANNOT_DO;
  return CheckStatus(host, kVerifyKind, reference, true, requested, allowed, disclose);
}

BioAPI_RETURN CheckIdentifyStatus(CAppContext& host, BioAPI_FMR requested, BioAPI_FMR* allowed,
                                  std::uint8_t* disclose) {
  if (allowed == nullptr || disclose == nullptr) return NVCB_CANNOT_DO;
  return CheckStatus(host, kIdentifyKind, nullptr, false, requested, allowed, disclose);
}

BioAPI_RETURN UpdateVerifyStatus(CAppContext& host, std::uint8_t result, const BioAPI_BIR* reference,
                                 BioAPI_FMR achieved, BioAPI_QUALITY quality) {
  // The cast turns a negative quality into a value above 127, so one comparison rejects both ends.
  if (reference == nullptr || static_cast<std::uint8_t>(quality) > kHighestQuality) return NVCB_STATUS_NOT_RECORDED;
  if (!host.has_identity()) return NVCB_CANNOT_DO;
  const bool lock_enabled = IsVerifyLockEnabled(host);
  CRegCtrl user_info;
  if (lock_enabled && !OpenUserInfo(host, user_info, false)) return NVCB_CANNOT_DO;

  const std::string_view id = host.identity_key();
  SettingsCache& caches = host.caches();
  caches.RemoveLastVerify(id);
  LastVerifyResult recorded{static_cast<std::uint8_t>(result == 1 ? 1 : 0), achieved,
                            static_cast<std::uint8_t>(quality), std::nullopt};
  const auto password = host.password();
  // The anchor moves only to the first reference after a success (or when
  // there is none yet); it is decided before this result replaces the last.
  const bool move_anchor = lock_enabled && (!LastMatchFailed(host, kVerifyKind, user_info) ||
                                            !user_info.GetEncryptedBinary(kLastReferenceDigestValue,
                                                                          std::tuple_size_v<Digest>, password));
  // With a lock enabled, a failed write still caches the result, but without a reference digest.
  if (lock_enabled && !user_info.SetEncryptedInt(kLastVerifyResultValue, recorded.result, password)) {
    caches.PutLastVerify(id, recorded);
    return NVCB_STATUS_NOT_RECORDED;
  }
  recorded.reference_digest = DigestOfData(*reference);
  const bool hashed = recorded.reference_digest.has_value();
  caches.PutLastVerify(id, recorded);
  if (!hashed) return NVCB_STATUS_NOT_RECORDED;
  // Reference A fails after a success and becomes the anchor; B failing next leaves A in place,
  // because the last result was then a failure.
  if (move_anchor && !user_info.SetEncryptedBinary(kLastReferenceDigestValue, *recorded.reference_digest, password)) {
    return NVCB_STATUS_NOT_RECORDED;
  }
  return BioAPI_OK;
}

BioAPI_RETURN UpdateIdentifyStatus(CAppContext& host, const std::uint32_t* count, BioAPI_CANDIDATE* const* candidates,
                                   BioAPI_QUALITY quality) {
  if (count == nullptr || candidates == nullptr) return NVCB_CANNOT_DO;
  if (static_cast<std::uint8_t>(quality) > kHighestQuality) return NVCB_STATUS_NOT_RECORDED;
  if (!host.has_identity()) return NVCB_CANNOT_DO;
  if (*count != 0 && *candidates == nullptr) return NVCB_STATUS_NOT_RECORDED;
  // Copied first, so a candidate that cannot be recorded changes nothing.
  LastIdentifyResult recorded{*count, static_cast<std::uint8_t>(quality), {}, nullptr};
  if (*count != 0) {
    recorded.reference = const_cast<BioAPI_CANDIDATE**>(candidates);
    recorded.candidates.reserve(*count);
    for (const BioAPI_CANDIDATE& candidate : std::span(*candidates, *count)) {
      auto copy = CopyCandidate(candidate);
      if (!copy) return NVCB_STATUS_NOT_RECORDED;
      recorded.candidates.push_back(*copy);
    }
  }
  if (IsIdentifyLockEnabled(host)) {
    CRegCtrl user_info;
    if (!OpenUserInfo(host, user_info, false) ||
        !user_info.SetEncryptedInt(kLastIdentifyCountValue, static_cast<std::int32_t>(*count), host.password())) {
      return NVCB_STATUS_NOT_RECORDED;
    }
  }
  // Cached last, so an earlier refusal leaves the previous identification result in place.
  host.caches().PutLastIdentify(host.identity_key(), std::move(recorded));
  return BioAPI_OK;
}

}  // namespace torven::cryptobridge
