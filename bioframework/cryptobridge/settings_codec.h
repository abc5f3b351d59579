// How the wrapper's encrypted settings are stored.
//
// An encrypted value is its plaintext under 3DES-CBC with PKCS#5 padding:
// the key derived from the SHA-1 of the settings key password, the IV the
// first 8 bytes of the IV text. So 1 to 7 plaintext bytes take 8 stored
// bytes, 8 to 15 take 16, and so on. An encrypted integer is the signed
// decimal text of its value without terminator, encrypted.
//
// These functions take the stored bytes as the registry gives them (outside
// input): every length is checked and a value that does not decrypt, is
// longer than expected, or is not exactly a decimal number of its width, is
// an error, never a default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/secure_buffer/secure_buffer.h"
#include "platform/result.h"

namespace torven::cryptobridge {

// Stored integers are read from at most this many bytes.
inline constexpr std::size_t kMaxStoredInteger = 255;

// The stored size of `length` plaintext bytes (the most an encrypted binary
// of that length can take).
constexpr std::size_t StoredSizeOf(std::size_t length) { return (length / 8 + 1) * 8; }

platform::Result<std::vector<std::uint8_t>> EncryptSettingValue(std::span<const std::uint8_t> plain,
                                                                std::span<const std::uint8_t> password);
platform::Result<CSecureBuffer> DecryptSettingValue(std::span<const std::uint8_t> stored,
                                                    std::span<const std::uint8_t> password);

platform::Result<std::vector<std::uint8_t>> EncodeEncryptedInteger(std::int64_t value,
                                                                   std::span<const std::uint8_t> password);
platform::Result<std::int32_t> DecodeEncryptedInt(std::span<const std::uint8_t> stored,
                                                  std::span<const std::uint8_t> password);
platform::Result<std::int64_t> DecodeEncryptedInt64(std::span<const std::uint8_t> stored,
                                                    std::span<const std::uint8_t> password);
// The plaintext of an encrypted binary of at most `expected` bytes.
platform::Result<CSecureBuffer> DecodeEncryptedBinary(std::span<const std::uint8_t> stored, std::size_t expected,
                                                      std::span<const std::uint8_t> password);

// The whole of `text` as an optional '-' and decimal digits that fit the
// type; 13 otherwise.
platform::Result<std::int32_t> ParseDecimalInt32(std::string_view text);
platform::Result<std::int64_t> ParseDecimalInt64(std::string_view text);

}  // namespace torven::cryptobridge
