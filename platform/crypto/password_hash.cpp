// The slow salted password hash and the constant-time comparison.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>

#include "platform/crypto.h"
#include "platform/crypto/openssl_handles.h"

namespace torven::platform::crypto {

// The result holds only the derived bytes, so a caller must keep the salt and the iteration count
// to compute the same hash again.
Result<SecureBytes> HashPassword(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                 std::uint32_t iterations) {
  // Both lengths and the count are cast to int below, so larger values must stop here. An empty
  // password is allowed, an empty salt is not.
  if (salt.empty() || iterations == 0 || iterations > INT_MAX || password.size() > INT_MAX || salt.size() > INT_MAX) {
    return Result<SecureBytes>::Error(kErrorInvalidParameter);
  }
  SecureBytes hash(kPasswordHashSize);
  // OpenSSL wants a non-null password pointer even for an empty password.
  static const std::uint8_t kNothing = 0;
  const auto* text = reinterpret_cast<const char*>(password.empty() ? &kNothing : password.data());
  if (PKCS5_PBKDF2_HMAC(text, static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(hash.size()), hash.data()) != 1) {
    return Result<SecureBytes>::Error(detail::Fail(kNteFail));
  }
  return hash;
}

bool EqualInConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both spans.
  // Unequal lengths therefore return at once.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace torven::platform::crypto
