/*
 * Supplies the IV text from a build constant and the secret texts from protected settings. The
 * setting readers share one check of exact size, so a caller gets either a value of the full
 * expected length or an error to pass on. Nothing read is cached here, so every call goes back to
 * the protected setting.
 */
#include "bioframework/cryptobridge/library_constants.h"

#include <algorithm>
#include <string_view>

#include "platform/protected_setting.h"

namespace torven::cryptobridge {
namespace {

using platform::Result;

constexpr char kIvText[] = "{x}Es5Ho%H|V2#Et3NOtxr5j9aTSZZu(uB%[h[|wIbB1@9SX,7Qm[E2:U2D0dHx";
static_assert(sizeof kIvText == 64);

bool Printable(std::uint8_t c) { return c >= 0x20 && c < 0x7F; }

// A protected setting of exactly `size` bytes (printable ones when `text`);
// anything else counts as damaged (13).
Result<CSecureBuffer> ReadExact(std::string_view name, std::size_t size, bool text) {
  auto stored = platform::ReadProtectedSetting(name, size);
  if (!stored) return Result<CSecureBuffer>::Error(stored.error());
  if (stored->size() != size || (text && !std::ranges::all_of(*stored, Printable))) {
    return Result<CSecureBuffer>::Error(platform::kErrorInvalidData);
  }
  return CSecureBuffer(stored->data(), stored->size());
}

}  // namespace

std::span<const std::uint8_t> IvText() {
  return {reinterpret_cast<const std::uint8_t*>(kIvText), sizeof kIvText};
}

Result<CSecureBuffer> ReadSettingsText() { return ReadExact(kSettingsTextSetting, kSettingsTextSize, true); }

Result<std::uint8_t> ReadSettingsMask() {
  // The mask may be any byte value, so the printable test is off. The exact size of 1 is what
  // makes data()[0] valid below.
  auto mask = ReadExact(kSettingsMaskSetting, 1, false);
  if (!mask) return Result<std::uint8_t>::Error(mask.error());
  return mask->data()[0];
}

Result<CSecureBuffer> ReadSecretKeySuffix() {
  return ReadExact(kSecretKeySuffixSetting, kSecretKeySuffixSize, true);
}

}  // namespace torven::cryptobridge
