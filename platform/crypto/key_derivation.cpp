// Key derivation from a hash value, as CryptDeriveKey documents it. A SHA-1
// value (20 bytes) is too short for a 3DES or AES-192/256 key, so for 3DES and
// AES it is stretched: the value is XORed into a 64-byte block of 0x36 and
// one of 0x5C, each block is hashed with SHA-1, and the key is the first n
// bytes of the two hashes joined (AES-128 takes this path too, so keys match
// what CryptoAPI derived). A SHA-256 value is long enough: the key is its
// first n bytes.
#include "platform/crypto.h"
#include "platform/crypto/openssl_handles.h"

namespace torven::platform::crypto {
namespace {

constexpr std::size_t kSha1Size = 20;
constexpr std::size_t kSha256Size = 32;
constexpr std::size_t kBlockSize = 64;

// SHA1(a 64-byte block of `fill` with `value` XORed into its start).
Result<SecureBytes> HashPaddedBlock(std::uint8_t fill, std::span<const std::uint8_t> value) {
  SecureBytes block(kBlockSize, fill);
  for (std::size_t i = 0; i < value.size(); ++i) block[i] ^= value[i];
  return Hash::Digest(AlgId::kSha1, block);
}

Result<SecureBytes> StretchSha1(std::span<const std::uint8_t> value, std::size_t key_size) {
  auto inner = HashPaddedBlock(0x36, value);
  if (!inner) return inner;
  auto outer = HashPaddedBlock(0x5C, value);
  if (!outer) return outer;
  SecureBytes key;
  key.reserve(inner->size() + outer->size());
  key.insert(key.end(), inner->begin(), inner->end());
  key.insert(key.end(), outer->begin(), outer->end());
  key.resize(key_size);
  return key;
}

}  // namespace

Result<SecureBytes> DeriveKey(AlgId cipher, AlgId hash_alg, std::span<const std::uint8_t> hash_value) {
  return detail::Guarded([&]() -> Result<SecureBytes> {
    const auto key_size = KeySize(cipher);
    if (!key_size) return Result<SecureBytes>::Error(key_size.error());
    switch (hash_alg) {
      case AlgId::kSha1:
        if (hash_value.size() != kSha1Size) return Result<SecureBytes>::Error(kNteBadLen);
        return StretchSha1(hash_value, *key_size);
      case AlgId::kSha256:
        if (hash_value.size() != kSha256Size) return Result<SecureBytes>::Error(kNteBadLen);
        return SecureBytes(hash_value.begin(), hash_value.begin() + static_cast<std::ptrdiff_t>(*key_size));
      default:
        return Result<SecureBytes>::Error(kNteBadAlgId);
    }
  });
}

Result<SecureBytes> DeriveKeyFromData(AlgId cipher, std::span<const std::uint8_t> data) {
  const auto hash_value = Hash::Digest(AlgId::kSha1, data);
  if (!hash_value) return hash_value;
  return DeriveKey(cipher, AlgId::kSha1, *hash_value);
}

}  // namespace torven::platform::crypto
