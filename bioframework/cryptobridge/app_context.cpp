/*
 * Derives an application's identity from a hash of its name and uses the front part of it both as
 * registry key name and as cache index. SetApplication has to come before anything that needs the
 * application's path, and BuildSettingsPassword before anything that decrypts a setting.
 * LoadSettings does both for the host program and then fills the caches. The administrator text is
 * checked apart from this, against a digest under the settings root.
 */
#include "bioframework/cryptobridge/app_context.h"

#include <array>

#include "bioframework/cryptobridge/base64.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/settings_password.h"
#include "platform/crypto.h"
#include "platform/host.h"

namespace torven::cryptobridge {
namespace {

namespace crypto = platform::crypto;
namespace registry = platform::registry;

// The span only views the text, so the text must outlive it.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Differences are gathered over the whole length, so the time taken does not show where the first
// mismatch lies. 0x41 ^ 0x43 leaves 2, and no later equal byte can clear it.
bool EqualInConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

// The match settings read at start, in their order: value, cache slot.
struct LoadedInt {
  const char* value;
  CachedInt slot;
};
constexpr LoadedInt kMatchSettings[] = {
    {kVerifyCeilingValue, CachedInt::kVerifyCeiling},
    {kVerifyDisclosureValue, CachedInt::kVerifyDisclosure},
    {kVerifyFailureLimitValue, CachedInt::kVerifyLimit},
    {kIdentifyCeilingValue, CachedInt::kIdentifyCeiling},
    {kIdentifyDisclosureValue, CachedInt::kIdentifyDisclosure},
    {kIdentifyFailureLimitValue, CachedInt::kIdentifyLimit},
};

// The restriction mode whose refused operations are a stored mask.
constexpr std::int32_t kMaskMode = 5;

}  // namespace

std::optional<std::string> MakeApplicationId(std::string_view name) {
  auto digest = CCrypt().Hash(BytesOf(name));
  if (!digest) return std::nullopt;
  // Base64 text has no backslash, so an identity cannot split into several keys when it is put in
  // a path.
  return Base64Encode(*digest);
}

// The stem drops the folder and the last extension: demo.exe gives demo.
std::string HostApplicationName() { return platform::HostProgramPath().stem().string(); }

bool CheckAdministratorText(std::string_view text) {
  CRegCtrl root;
  if (!root.Open(kSettingsRootPath, true, registry::Access::kAll)) return false;
  std::array<std::uint8_t, kAdministratorDigestSize> stored{};
  auto read = root.GetBinary(kAdministratorDigestValue, stored);
  // A digest of another size is refused, since a short read would leave zeros at the end of the
  // array to be compared.
  if (!read || *read != stored.size()) return false;
  auto digest = CCrypt().Hash(BytesOf(text));
  return digest && EqualInConstantTime(*digest, stored);
}

bool CAppContext::SetApplication(std::string_view name) {
  // Cleared first, so a failure leaves no application selected instead of the previous one.
  identity_.clear();
  auto identity = MakeApplicationId(name);
  // An identity that passes is longer than the key part, so identity_key can cut its full length.
  if (!identity || identity->size() <= kIdentityKeyLength) return false;
  identity_.assign(identity->begin(), identity->end());
  return true;
}

bool CAppContext::BuildSettingsPassword() {
  password_.Clear();
  auto password = cryptobridge::BuildSettingsPassword();
  if (!password) return false;
  password_ = *password;
  return true;
}

// The view points into identity_, so the next SetApplication makes it invalid.
std::string_view CAppContext::identity_key() const {
  return has_identity() ? std::string_view(identity_).substr(0, kIdentityKeyLength) : std::string_view{};
}

std::string CAppContext::ApplicationKeyPath() const { return cryptobridge::ApplicationKeyPath(identity_key()); }

// -1 stands for no application, no key and an unreadable value alike; callers cannot tell these
// apart.
std::int32_t CAppContext::GetRestrictionMode() {
  if (!has_identity()) return -1;
  CRegCtrl key;
  if (!key.Open(ApplicationKeyPath(), true, registry::Access::kRead)) return -1;
  auto mode = key.GetEncryptedInt(kRestrictionModeValue, password());
  return mode ? *mode : -1;
}

bool CAppContext::CreateUserInfoKey() {
  if (!has_identity()) return false;
  CRegCtrl user_info;
  if (!user_info.Create(ApplicationKeyPath() + "\\" + kUserInfoKeyName)) return false;
  // If the permission change fails, the answer is false but the new key stays.
  return user_info.key()->SetUsersMaySetValues(true).ok();
}

void CAppContext::LoadSettings(std::string_view host_name) {
  // There is no result to check: without an identity, a password or the application's key, the
  // caches get nothing from this call.
  if (!SetApplication(host_name) || !BuildSettingsPassword()) return;
  CRegCtrl key;
  if (!key.Open(ApplicationKeyPath(), false, registry::Access::kRead)) return;
  const std::string_view id = identity_key();
  // Only a value that was read is cached, so a missing one leaves its slot unwritten. The value is
  // also returned, because the mode and the cipher decide later steps.
  auto cache_int = [&](const char* value, CachedInt slot) {
    auto read = key.GetEncryptedInt(value, password());
    if (read) caches_.Put(id, slot, *read);
    return read;
  };
  if (auto mode = cache_int(kRestrictionModeValue, CachedInt::kRestrictionMode); mode && *mode == kMaskMode) {
    (void)cache_int(kMode5MaskValue, CachedInt::kMode5Mask);
  }
  (void)cache_int(kSecretKeySetValue, CachedInt::kSecretKeySet);
  auto cipher = cache_int(kCipherValue, CachedInt::kCipher);
  // A secret of any other length is not cached.
  if (auto secret = key.GetEncryptedBinary(kSecretKeyValue, kSecretKeyValueSize, password());
      secret && secret->size() == kSecretKeyValueSize) {
    caches_.PutSecretKey(id, *secret);
  }
  // The cipher is set only when its number could be read, and a number that is not accepted does
  // not stop the match settings from loading.
  if (cipher) (void)record_cipher_.SetAlgorithm(static_cast<std::uint32_t>(*cipher));
  for (const LoadedInt& setting : kMatchSettings) (void)cache_int(setting.value, setting.slot);
}

}  // namespace torven::cryptobridge
