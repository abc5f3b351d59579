// The process-wide caches of the wrapper: per application identity, the
// settings the record and restriction checks need, read once (when the
// library loads, or at the first miss) and replaced only when this process
// itself writes the value. A change made by another process is not seen
// until the host program restarts; that is how the settings are meant to
// behave, since the provider checks them before every operation.
//
// Not locked: the exports serialise every call (see wrapper_process.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bioapi/bioapi_types.h"
#include "common/secure_buffer/secure_buffer.h"

namespace torven::cryptobridge {

enum class CachedInt {
  kSecretKeySet,       // NvSettingInfo4
  kCipher,             // NvSettingInfo5
  kRestrictionMode,    // NvSettingInfo6
  kMode5Mask,          // NvSettingInfo7
  kVerifyCeiling,      // NvSettingInfo19
  kVerifyDisclosure,   // NvSettingInfo23
  kVerifyLimit,        // NvSettingInfo17
  kIdentifyCeiling,    // NvSettingInfo20
  kIdentifyDisclosure, // NvSettingInfo24
  kIdentifyLimit,      // NvSettingInfo18
  kCount,
};

// The last verification the provider reported, for the next challenge.
struct LastVerifyResult {
  std::uint8_t result = 0;  // 1 matched, 0 not
  BioAPI_FMR achieved = 0;
  std::uint8_t quality = 0;
  std::optional<std::array<std::uint8_t, 20>> reference_digest;  // SHA-1 of the reference's data
};

// One candidate of the last identification, copied out of the caller's
// array (which the caller frees before a challenge reads it): the value its
// pointer referred to (the array index, or the first four bytes of the
// database UUID as a signed number) and its achieved rate.
struct RecordedCandidate {
  std::int32_t value = 0;
  BioAPI_FMR achieved = 0;
};

struct LastIdentifyResult {
  std::uint32_t count = 0;
  std::uint8_t quality = 0;
  std::vector<RecordedCandidate> candidates;
  // The caller's candidate-array pointer location, handed back by the
  // challenge as given and never read through.
  BioAPI_CANDIDATE** reference = nullptr;
};

class SettingsCache {
 public:
  std::optional<std::int32_t> Find(std::string_view identity, CachedInt which) const;
  // Replaces the entry.
  void Put(std::string_view identity, CachedInt which, std::int32_t value);
  void Remove(std::string_view identity, CachedInt which);

  // The 64-byte secret key value of an identity; null when not cached.
  const CSecureBuffer* FindSecretKey(std::string_view identity) const;
  void PutSecretKey(std::string_view identity, const CSecureBuffer& value);
  void RemoveSecretKey(std::string_view identity);

  // The last recorded results of an identity (null when none); Put replaces.
  void PutLastVerify(std::string_view identity, LastVerifyResult result);
  const LastVerifyResult* FindLastVerify(std::string_view identity) const;
  void RemoveLastVerify(std::string_view identity);
  void PutLastIdentify(std::string_view identity, LastIdentifyResult result);
  const LastIdentifyResult* FindLastIdentify(std::string_view identity) const;
  void RemoveLastIdentify(std::string_view identity);

 private:
  struct Entry {
    std::array<std::optional<std::int32_t>, static_cast<std::size_t>(CachedInt::kCount)> ints;
    std::optional<CSecureBuffer> secret_key;
    std::optional<LastVerifyResult> last_verify;
    std::optional<LastIdentifyResult> last_identify;
  };
  const Entry* FindEntry(std::string_view identity) const;

  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace torven::cryptobridge
