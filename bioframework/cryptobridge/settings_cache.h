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

 private:
  struct Entry {
    std::array<std::optional<std::int32_t>, static_cast<std::size_t>(CachedInt::kCount)> ints;
    std::optional<CSecureBuffer> secret_key;
  };
  const Entry* FindEntry(std::string_view identity) const;

  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace torven::cryptobridge
