// CCrypt: the wrapper's cryptography object, in the shape its callers know
// from CryptoAPI, over the platform's cryptography.
//
// It holds a cipher identifier (3DES until SetAlgorithm says otherwise), the
// session key last derived and its IV. Every Encrypt / Decrypt derives the
// key afresh from the key bytes it is given (SHA-1 of the bytes, then
// CryptDeriveKey) and takes its IV from the first block of an IV text, so the
// same key bytes, IV text and plaintext always give the same ciphertext:
// records and settings are stored that way and must stay readable.
//
// Errors are Win32 / CryptoAPI numbers: 87 for a missing or empty argument,
// 6 for SetIV without a session key, NTE_BAD_LEN when an output buffer is too
// small, NTE_BAD_DATA when a ciphertext or its padding is wrong, NTE_BAD_ALGID
// for a cipher the platform does not have. Not for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/crypto.h"
#include "platform/result.h"

namespace torven::cryptobridge {

inline constexpr std::uint32_t kCipher3Des = 0x6603;
inline constexpr std::uint32_t kCipherAes256 = 0x6610;

class CCrypt {
 public:
  CCrypt() = default;
  CCrypt(const CCrypt&) = delete;
  CCrypt& operator=(const CCrypt&) = delete;
  // Runs Release.
  virtual ~CCrypt() = default;

  // Chooses the cipher (a CALG_* identifier) for the keys derived from now
  // on and drops the session key.
  platform::Status SetAlgorithm(std::uint32_t cipher);
  std::uint32_t algorithm() const { return cipher_; }

  // Derives the session key of the cipher from the SHA-1 of `key_bytes`.
  platform::Status DeriveKey(std::span<const std::uint8_t> key_bytes);
  // Sets the session key's IV: the first block of `iv_text`, zero-filled
  // when the text is shorter.
  platform::Status SetIV(std::span<const std::uint8_t> iv_text);

  // The ciphertext length of `length` plaintext bytes (the encryption's size
  // query): whole blocks, always with 1 to block-size bytes of padding.
  platform::Result<std::size_t> EncryptedSize(std::size_t length, std::span<const std::uint8_t> key_bytes,
                                              std::span<const std::uint8_t> iv_text);
  // Encrypts `plain` into `out`, which may hold `plain` itself; the
  // ciphertext length. NTE_BAD_LEN, with `out` untouched, when `out` is
  // shorter than the ciphertext.
  platform::Result<std::size_t> Encrypt(std::span<const std::uint8_t> plain, std::span<std::uint8_t> out,
                                        std::span<const std::uint8_t> key_bytes,
                                        std::span<const std::uint8_t> iv_text);
  // Decrypts `buffer` in place; the plaintext length (at the buffer's start).
  platform::Result<std::size_t> Decrypt(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> key_bytes,
                                        std::span<const std::uint8_t> iv_text);

  // Drops the session key.
  void Release() { session_key_.reset(); }

 private:
  platform::Status Prepare(std::span<const std::uint8_t> key_bytes, std::span<const std::uint8_t> iv_text);

  std::uint32_t cipher_ = kCipher3Des;
  std::optional<platform::crypto::Cipher> session_key_;
};

}  // namespace torven::cryptobridge
