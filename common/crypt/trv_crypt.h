// TrvCrypt: a symmetric key derived from key bytes (SHA-1, then CryptDeriveKey)
// with an IV from hexadecimal text, encrypting and decrypting whole byte
// arrays in CBC mode with PKCS#5 padding. The suite's encrypted files rely on
// every component deriving keys the same way.
//
// Use: Setup (or SetupDataKey), then any number of Encrypt / Decrypt.
// Results are 0, a Win32 number where stated, or an HRESULT's bits (CryptoAPI
// failures and HRESULT_FROM_WIN32 of a system error), which callers pass on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/wiping/secure_array.h"
#include "platform/crypto.h"
#include "platform/result.h"

namespace torven {

// CryptoAPI algorithm numbers callers pass; 0 picks the strongest cipher the
// context offers.
inline constexpr std::uint32_t kCalgAutomatic = 0;
inline constexpr std::uint32_t kCalg3Des = 0x6603;

class TrvCrypt {
 public:
  TrvCrypt() = default;
  TrvCrypt(const TrvCrypt&) = delete;
  TrvCrypt& operator=(const TrvCrypt&) = delete;
  virtual ~TrvCrypt() = default;

  // A verify-only context: PROV_RSA_AES for the AES algorithms, else
  // PROV_RSA_FULL (which has no AES).
  platform::Win32Error AcquireContext(std::uint32_t algorithm);
  // Derives the key from SHA-1 of `bytes`. Algorithm 0 tries AES-256, -192,
  // -128, then 3DES, keeping the first the context offers.
  platform::Win32Error DeriveKey(std::span<const std::uint8_t> bytes, std::uint32_t algorithm);
  // Sets the IV from hexadecimal text, padded with '0' or cut to twice the
  // key's IV length; 13 for a non-hexadecimal digit.
  platform::Win32Error SetIV(std::u16string_view hex_text);
  // AcquireContext, DeriveKey of the key text's bytes, SetIV; the first
  // failure is returned.
  platform::Win32Error Setup(std::u16string_view key_hex, std::u16string_view iv_hex, std::uint32_t algorithm);
  // Setup with the user database's data key (see data_key.h) and the IV
  // hashed from `iv_text`, for 3DES.
  platform::Win32Error SetupDataKey(std::u16string_view iv_text);

  // `out` becomes the ciphertext: 1 to one block longer than the input.
  platform::Win32Error Encrypt(SecureArray& out, std::span<const std::uint8_t> input);
  // Encrypts into `buffer` of *buffer_length bytes; *buffer_length becomes
  // the ciphertext length. 234 when the buffer is shorter than the input,
  // HRESULT_FROM_WIN32(234) when it cannot hold the padding.
  platform::Win32Error EncryptInto(std::span<const std::uint8_t> input, std::uint8_t* buffer,
                                   std::size_t* buffer_length);
  // `out` becomes the plain bytes; a wrong key or damaged data fails at the
  // padding check (NTE_BAD_DATA).
  platform::Win32Error Decrypt(SecureArray& out, std::span<const std::uint8_t> input);

 private:
  std::optional<platform::crypto::CryptContext> provider_;
  std::optional<platform::crypto::Cipher> key_;
};

// Adds the key's block length (KP_BLOCKLEN / 8) to `size`: room for the
// padding of a message of `size` bytes.
platform::Win32Error AddCipherBlockLength(const platform::crypto::Cipher& key, std::size_t& size);

}  // namespace torven
