#include "useradmin/utilities/emergency_password.h"

#include <locale>
#include <stdexcept>
#include <string>

#include "logon/common/settings/gina_setting.h"

namespace torven::useradmin {
namespace {

constexpr platform::Win32Error kErrorPasswordTooShort = 2245;
constexpr platform::Win32Error kErrorBadPasswordFormat = 1216;
constexpr std::size_t kMinPasswordLength = 6;

std::locale UserDefaultLocale() {
  for (const char* name : {"", "C.UTF-8"}) {
    try {
      return std::locale(name);
    } catch (const std::runtime_error&) {
      // Not a locale this system has: try the next one.
    }
  }
  return std::locale::classic();
}

// The code point at `at`, moving `at` past it; an unpaired surrogate
// stands for itself (and is no letter or digit).
char32_t NextCodePoint(std::u16string_view text, std::size_t& at) {
  const char32_t unit = text[at++];
  if (unit < 0xD800 || unit > 0xDBFF || at == text.size()) return unit;
  const char32_t low = text[at];
  if (low < 0xDC00 || low > 0xDFFF) return unit;
  ++at;
  return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace

com::HRESULT WriteEmergencyKey(std::u16string_view password) {
  std::u16string digest;
  if (const com::HRESULT hr = ComputeEmergencyKeyDigest(password, digest); com::FAILED(hr)) return hr;
  return com::HRESULT_FROM_WIN32(GINACOMMON::GinaSetting().SetEmergencyKey(digest.c_str()));
}

platform::Win32Error CheckEmergencyPasswordPolicy(std::u16string_view password) {
  if (password.size() < kMinPasswordLength) return kErrorPasswordTooShort;
  const std::locale locale = UserDefaultLocale();
  bool upper = false;
  bool lower = false;
  bool digit = false;
  for (std::size_t at = 0; at < password.size() && !(upper && lower && digit);) {
    // wchar_t holds a whole code point here (32 bits), which is what the
    // locale's classes are asked about.
    const auto character = static_cast<wchar_t>(NextCodePoint(password, at));
    upper = upper || std::isupper(character, locale);
    lower = lower || std::islower(character, locale);
    digit = digit || std::isdigit(character, locale);
  }
  return upper && lower && digit ? platform::kSuccess : kErrorBadPasswordFormat;
}

}  // namespace torven::useradmin
