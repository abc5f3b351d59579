/*
 * Converts in both directions between bytes and hexadecimal digits, and between UTF-16 text and
 * UTF-8 bytes. Results go into wiping containers, and the plain intermediate strings of the UTF-8
 * conversions are wiped by hand before returning. Most failures are reported as HRESULT bits, but
 * a bad hexadecimal digit gives the bare Win32 number.
 */
#include "common/crypt/hex_text.h"

#include <optional>

#include "platform/com/hresult.h"
#include "platform/text.h"

namespace torven {
namespace {

// 1113 is 0x459, which AsHresult turns into 0x80070459.
constexpr platform::Win32Error kErrorNoUnicodeTranslation = 1113;

// An empty optional marks a bad character, since 0 is a valid digit value.
std::optional<std::uint8_t> DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return static_cast<std::uint8_t>(c - u'0');
  if (c >= u'a' && c <= u'f') return static_cast<std::uint8_t>(c - u'a' + 10);
  if (c >= u'A' && c <= u'F') return static_cast<std::uint8_t>(c - u'A' + 10);
  return std::nullopt;
}

platform::Win32Error AsHresult(platform::Win32Error code) {
  return static_cast<platform::Win32Error>(com::HRESULT_FROM_WIN32(code));
}

}  // namespace

platform::Win32Error HexTextToBytes(std::u16string_view text, SecureArray& out) {
  // An even length also guarantees that text[2 * i + 1] below stays inside the text.
  if (text.size() % 2 != 0) return AsHresult(platform::kErrorInvalidParameter);
  if (!out.SetCount(text.size() / 2)) return AsHresult(platform::kErrorNotEnoughMemory);
  for (std::size_t i = 0; i < out.GetCount(); ++i) {
    const auto high = DigitValue(text[2 * i]);
    const auto low = DigitValue(text[2 * i + 1]);
    // Digits before the bad one have already been stored, so out holds a partial result here.
    if (!high || !low) return platform::kErrorInvalidData;
    out[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return platform::kSuccess;
}

platform::SecureU16String BytesToHexText(std::span<const std::uint8_t> bytes) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  platform::SecureU16String text;
  // Reserving the full length up front means the string does not grow while key digits are in it.
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

// TrvHash::HashText reads the zero byte beyond the count, so it must survive any change here. The
// empty case returns without creating that byte.
platform::Win32Error TextToUtf8Bytes(std::u16string_view text, SecureArray& out) {
  out.RemoveAll();
  if (text.empty()) return platform::kSuccess;
  auto utf8 = platform::text::Utf16ToUtf8(text);
  if (!utf8) return AsHresult(kErrorNoUnicodeTranslation);
  // One more byte than counted keeps the zero after the text in storage.
  const bool sized = out.SetCount(utf8->size() + 1) && out.SetCount(utf8->size());
  if (sized) std::copy(utf8->begin(), utf8->end(), out.GetData());
  // Runs whether or not the array could be sized, so the plain UTF-8 copy is cleared on both
  // paths.
  platform::SecureWipe(utf8->data(), utf8->size());
  return sized ? platform::kSuccess : AsHresult(platform::kErrorNotEnoughMemory);
}

platform::Win32Error Utf8BytesToText(std::span<const std::uint8_t> bytes, platform::SecureU16String& out) {
  out.clear();
  auto text = platform::text::Utf8ToUtf16({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (!text) return AsHresult(kErrorNoUnicodeTranslation);
  out.assign(text->begin(), text->end());
  platform::SecureWipe(text->data(), text->size() * sizeof(char16_t));
  return platform::kSuccess;
}

}  // namespace torven
