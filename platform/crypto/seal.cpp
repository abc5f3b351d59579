// Sealed secrets: AES-256-GCM with a random nonce, and the Base64 text form
// that carries sealed bytes inside strings.
#include <openssl/evp.h>

#include <array>

#include "platform/crypto.h"
#include "platform/crypto/openssl_handles.h"

namespace torven::platform::crypto {
namespace {

using detail::EvpCipherCtxPtr;
using detail::FitsInt;

// Starts an AES-256-GCM context for `key` and `nonce` and feeds it `context`
// as additional data; null when OpenSSL refuses.
EvpCipherCtxPtr StartGcm(bool encrypt, std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                         std::span<const std::uint8_t> context) {
  EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !FitsInt(context.size())) return nullptr;
  // Only bare pointers are passed, and EVP reads 32 key bytes and its default 12 nonce bytes
  // through them, so callers must check the key size before coming here.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) != 1) {
    return nullptr;
  }
  int ignored = 0;
  // A null output pointer marks the input as additional data, which the tag covers but which is
  // not encrypted. It has to be fed before any message bytes.
  if (!context.empty() &&
      EVP_CipherUpdate(ctx.get(), nullptr, &ignored, context.data(), static_cast<int>(context.size())) != 1) {
    return nullptr;
  }
  return ctx;
}

}  // namespace

// Lays the result out as nonce, ciphertext, tag. The context is not stored in it, so Unseal must
// be given the same context as well as the same key.
Result<std::vector<std::uint8_t>> Seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext,
                                       std::span<const std::uint8_t> context) {
  return detail::Guarded([&]() -> Result<std::vector<std::uint8_t>> {
    if (key.size() != kSealKeySize) return Result<std::vector<std::uint8_t>>::Error(kNteBadKey);
    if (!FitsInt(plaintext.size())) return Result<std::vector<std::uint8_t>>::Error(kNteBadLen);
    std::vector<std::uint8_t> sealed(kSealNonceSize + plaintext.size() + kSealTagSize);
    const std::span<std::uint8_t> nonce(sealed.data(), kSealNonceSize);
    // Each call draws a new nonce, because GCM loses its protection when a nonce repeats under one
    // key. The nonce is written straight into the front of the result.
    if (Status random = GenRandom(nonce); !random) return Result<std::vector<std::uint8_t>>::Error(random.error());
    EvpCipherCtxPtr ctx = StartGcm(true, key, nonce, context);
    int written = 0;
    int tail = 0;
    std::uint8_t* out = sealed.data() + kSealNonceSize;
    // GCM ciphertext is as long as its plaintext, so the tag belongs at out + plaintext.size(). It
    // can be read only after the final call.
    if (!ctx || EVP_EncryptUpdate(ctx.get(), out, &written, plaintext.data(), static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kSealTagSize, out + plaintext.size()) != 1) {
      return Result<std::vector<std::uint8_t>>::Error(detail::Fail(kNteFail));
    }
    return sealed;
  });
}

Result<SecureBytes> Unseal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed,
                           std::span<const std::uint8_t> context) {
  return detail::Guarded([&]() -> Result<SecureBytes> {
    if (key.size() != kSealKeySize) return Result<SecureBytes>::Error(kNteBadKey);
    // The shortest valid input is a nonce and a tag around an empty plaintext. This check also
    // keeps the subtraction for the body length from wrapping around.
    if (sealed.size() < kSealNonceSize + kSealTagSize || !FitsInt(sealed.size())) {
      return Result<SecureBytes>::Error(kNteBadData);
    }
    const auto nonce = sealed.first(kSealNonceSize);
    const auto body = sealed.subspan(kSealNonceSize, sealed.size() - kSealNonceSize - kSealTagSize);
    std::array<std::uint8_t, kSealTagSize> tag{};
    // The ctrl call takes a non-const pointer, so the tag is copied out of the read-only input.
    std::copy(sealed.end() - kSealTagSize, sealed.end(), tag.begin());
    SecureBytes plain(body.size());
    EvpCipherCtxPtr ctx = StartGcm(false, key, nonce, context);
    int written = 0;
    int tail = 0;
    // The tag is compared in the final call and must be set before it. Until then the bytes in
    // plain are unauthenticated, so they are returned only on success; a wrong key, a different
    // context and altered bytes all end in kNteBadData.
    if (!ctx || EVP_DecryptUpdate(ctx.get(), plain.data(), &written, body.data(), static_cast<int>(body.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kSealTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &tail) != 1) {
      return Result<SecureBytes>::Error(detail::Fail(kNteBadData));
    }
    return plain;
  });
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    // Missing bytes count as zero bits. The single byte 0x4D gives the group 0x4D0000, whose first
    // two digits are 19 and 16, so the text is "TQ==".
    const std::uint32_t group = std::uint32_t(bytes[at]) << 16 | (left > 1 ? std::uint32_t(bytes[at + 1]) << 8 : 0) |
                                (left > 2 ? bytes[at + 2] : 0);
    text += kAlphabet[group >> 18 & 0x3F];
    text += kAlphabet[group >> 12 & 0x3F];
    text += left > 1 ? kAlphabet[group >> 6 & 0x3F] : '=';
    text += left > 2 ? kAlphabet[group & 0x3F] : '=';
  }
  return text;
}

Result<SecureBytes> Base64Decode(std::string_view text) {
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Unpadded text is refused here, while empty text passes and decodes to no bytes.
  if (text.size() % 4 != 0) return Result<SecureBytes>::Error(kErrorInvalidData);
  SecureBytes bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    // Padding counts only at the end of the last group: "TQ==" has 2. An '=' anywhere else goes
    // through value(), gets -1 and fails the whole decode.
    const int padding = last ? (text[at + 3] == '=') + (text[at + 2] == '=' && text[at + 3] == '=') : 0;
    std::uint32_t group = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = i >= 4 - padding ? 0 : value(text[at + i]);
      if (digit < 0) return Result<SecureBytes>::Error(kErrorInvalidData);
      group = group << 6 | static_cast<std::uint32_t>(digit);
    }
    // The casts keep the low 8 bits of each shift. With padding 2 only this first byte is stored,
    // so "TQ==" yields 0x4D alone.
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
  }
  return bytes;
}

}  // namespace torven::platform::crypto
