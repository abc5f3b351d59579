/*
 * Turns setting values into their stored encrypted form and back. Integers pass through decimal
 * text on the way, binaries go as they are, and both share EncryptSettingValue and
 * DecryptSettingValue, which use the same IV text so that one undoes the other. The integer and
 * binary decoders check the stored size before decrypting and the plaintext after it, and an error
 * from the cipher is passed on unchanged.
 */
#include "bioframework/cryptobridge/settings_codec.h"

#include <charconv>
#include <string>

#include "bioframework/cryptobridge/ccrypt.h"
#include "bioframework/cryptobridge/library_constants.h"

namespace torven::cryptobridge {
namespace {

using platform::kErrorInvalidData;
using platform::kErrorInvalidParameter;
using platform::Result;

// The whole text must be the number: "12x" stops early and fails, as do an empty text, a leading
// space or plus sign, and 2147483648 for the 32-bit type.
template <class Integer>
Result<Integer> ParseDecimal(std::string_view text) {
  Integer value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || error != std::errc{} || stop != end) return Result<Integer>::Error(kErrorInvalidData);
  return value;
}

template <class Integer>
Result<Integer> DecodeInteger(std::span<const std::uint8_t> stored, std::span<const std::uint8_t> password) {
  if (stored.size() > kMaxStoredInteger) return Result<Integer>::Error(kErrorInvalidData);
  auto plain = DecryptSettingValue(stored, password);
  if (!plain) return Result<Integer>::Error(plain.error());
  return ParseDecimal<Integer>({reinterpret_cast<const char*>(plain->data()), plain->size()});
}

}  // namespace

Result<std::vector<std::uint8_t>> EncryptSettingValue(std::span<const std::uint8_t> plain,
                                                      std::span<const std::uint8_t> password) {
  CCrypt crypt;
  auto size = crypt.EncryptedSize(plain.size(), password, IvText());
  if (!size) return Result<std::vector<std::uint8_t>>::Error(size.error());
  std::vector<std::uint8_t> stored(*size);
  auto written = crypt.Encrypt(plain, stored, password, IvText());
  if (!written) return Result<std::vector<std::uint8_t>>::Error(written.error());
  return stored;
}

Result<CSecureBuffer> DecryptSettingValue(std::span<const std::uint8_t> stored,
                                          std::span<const std::uint8_t> password) {
  // Decrypt works in place, so it gets a copy of the caller's bytes; the second copy below keeps
  // only the plaintext length, without the padding.
  CSecureBuffer work(stored.data(), stored.size());
  CCrypt crypt;
  auto length = crypt.Decrypt({work.data(), work.size()}, password, IvText());
  if (!length) return Result<CSecureBuffer>::Error(length.error());
  return CSecureBuffer(work.data(), *length);
}

// One encoder serves both widths: -15 becomes three characters and takes 8 stored bytes, and the
// longest 64-bit value, 20 characters, takes 24.
Result<std::vector<std::uint8_t>> EncodeEncryptedInteger(std::int64_t value,
                                                         std::span<const std::uint8_t> password) {
  const std::string text = std::to_string(value);
  return EncryptSettingValue({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, password);
}

Result<std::int32_t> DecodeEncryptedInt(std::span<const std::uint8_t> stored,
                                        std::span<const std::uint8_t> password) {
  return DecodeInteger<std::int32_t>(stored, password);
}

Result<std::int64_t> DecodeEncryptedInt64(std::span<const std::uint8_t> stored,
                                          std::span<const std::uint8_t> password) {
  return DecodeInteger<std::int64_t>(stored, password);
}

Result<CSecureBuffer> DecodeEncryptedBinary(std::span<const std::uint8_t> stored, std::size_t expected,
                                            std::span<const std::uint8_t> password) {
  if (expected == 0) return Result<CSecureBuffer>::Error(kErrorInvalidParameter);
  if (stored.size() > StoredSizeOf(expected)) return Result<CSecureBuffer>::Error(kErrorInvalidData);
  auto plain = DecryptSettingValue(stored, password);
  // The stored size alone is too coarse a limit: for 20 expected bytes it allows 24, which can
  // hold up to 23 of plaintext. A shorter plaintext is accepted, so a caller that needs the exact
  // length must compare it.
  if (plain && plain->size() > expected) return Result<CSecureBuffer>::Error(kErrorInvalidData);
  return plain;
}

Result<std::int32_t> ParseDecimalInt32(std::string_view text) { return ParseDecimal<std::int32_t>(text); }
Result<std::int64_t> ParseDecimalInt64(std::string_view text) { return ParseDecimal<std::int64_t>(text); }

}  // namespace torven::cryptobridge
