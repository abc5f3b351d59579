// CCrypt: the wrapper's cryptography object, in the shape its callers know
// from CryptoAPI, over the platform's cryptography.
//
// It holds a cipher identifier (3DES until SetAlgorithm says otherwise), the
// session key last derived and its IV, and the certificate FindCertificate
// found last (ccrypt_certificates.cpp holds those operations). Every
// Encrypt / Decrypt uses the key derived from the key bytes it is given
// (SHA-1 of the bytes, then CryptDeriveKey; derived again only when the
// bytes or the cipher differ from the last derivation) and takes its IV
// from the first block of an IV text, so the same key bytes, IV text and
// plaintext always give the same ciphertext: records and settings are
// stored that way and must stay readable.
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

#include <vector>

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "common/secure_buffer/secure_buffer.h"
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
  // Derives the session key of the cipher from the SHA-1 of `key_bytes`.
  virtual platform::Status DeriveKey(std::span<const std::uint8_t> key_bytes);

  // Chooses the cipher (a CALG_* identifier) for the keys derived from now
  // on; drops the session key when the cipher changes.
  platform::Status SetAlgorithm(std::uint32_t cipher);
  std::uint32_t algorithm() const { return cipher_; }

  // The SHA-1 of `bytes` (20 bytes; the caller owns the copy).
  platform::Result<platform::SecureBytes> Hash(std::span<const std::uint8_t> bytes);
  // HMAC-SHA1 of `data` keyed with the key of the cipher derived from
  // `key_text` (a CryptoAPI HMAC over a derived session key). 87 for empty
  // data or key text.
  platform::Result<platform::SecureBytes> HmacSha1(std::span<const std::uint8_t> data,
                                                   std::span<const std::uint8_t> key_text);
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

  // Finds the named certificate in the store "ROOT" (only administrators
  // can add to it) and holds it, with its private key when the store has
  // one. 87 for a missing record or blob, kCryptENotFound when the store has
  // none. The serial number comes least significant byte first, as
  // CryptoAPI integer blobs (and so the settings and the installer) hold it.
  platform::Status FindCertificate(const CERT_ISSUER_SERIAL_NUMBER* name);
  // `content` signed by the named certificate as one attached PKCS#7
  // message (sha1RSA, the certificate included, no attributes). The message
  // is no secret; the caller owns it.
  platform::Result<std::vector<std::uint8_t>> SignMessage(const CERT_ISSUER_SERIAL_NUMBER* name,
                                                          std::span<const std::uint8_t> content);
  // The content of `message` when its first signer is the named certificate
  // (which must still be in the store) and the signature holds; the content
  // wipes itself.
  platform::Result<CSecureBuffer> VerifyMessage(const CERT_ISSUER_SERIAL_NUMBER* name,
                                                std::span<const std::uint8_t> message);

  // Drops the session key and the certificate.
  void Release();

 private:
  platform::Status Prepare(std::span<const std::uint8_t> key_bytes, std::span<const std::uint8_t> iv_text);

  std::uint32_t cipher_ = kCipher3Des;
  std::optional<platform::crypto::Cipher> session_key_;
  std::optional<platform::crypto::Certificate> certificate_;
  platform::SecureBytes derived_from_;  // the key bytes of the session key
};

}  // namespace torven::cryptobridge
