// Verify-only provider contexts: which ciphers a provider type offers.
#include "platform/crypto.h"

namespace torven::platform::crypto {

Result<CryptContext> CryptContext::AcquireVerifyOnly(ProviderType type) {
  if (type != ProviderType::kRsaFull && type != ProviderType::kRsaAes) {
    return Result<CryptContext>::Error(kNteBadProvType);
  }
  return CryptContext(type);
}

Result<Cipher> CryptContext::DeriveKey(AlgId cipher, std::span<const std::uint8_t> sha1_value) const {
  const bool aes = cipher == AlgId::kAes128 || cipher == AlgId::kAes192 || cipher == AlgId::kAes256;
  // AES passes only on a kRsaAes context, 3DES on either accepted type, and any other id stops
  // here before a key is derived: kAes256 on kRsaFull gives kNteBadAlgId.
  if ((aes && type_ != ProviderType::kRsaAes) || (!aes && cipher != AlgId::k3Des)) {
    return Result<Cipher>::Error(kNteBadAlgId);
  }
  // The crypto:: qualifier selects the free function, since the bare name would find this member.
  auto key = crypto::DeriveKey(cipher, AlgId::kSha1, sha1_value);
  if (!key) return Result<Cipher>::Error(key.error());
  return Cipher::Create(cipher, *key);
}

}  // namespace torven::platform::crypto
