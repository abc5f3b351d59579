/*
 * Converts between UTF-8 and UTF-16 one code point at a time: a converter loops over its input, a
 * decoder reads at pos and moves it on, and an appender writes the result in the other form. The
 * strict converters give up at the first bad sequence, while the lossy ones write U+FFFD and
 * resume where the decoder left pos. The decoders therefore have to advance pos on failure too, or
 * the lossy loops would never end. The case helpers at the end work on single units and share none
 * of this.
 */
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/registry/case_fold.h"

namespace torven::platform::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`; nullopt for an invalid or overlong
// sequence, a surrogate or a value above U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view in, std::size_t& pos) {
  const auto lead = static_cast<std::uint8_t>(in[pos]);
  std::size_t extra = 0;
  char32_t code = 0;
  // The smallest code point that needs this many bytes; C0 80 decodes to 0, which is below 0x80
  // and so refused as overlong.
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return std::nullopt;
  }
  // The bytes left include the lead, so extra = 2 needs at least 3 of them. This check also keeps
  // the loop below from reading past the end.
  if (in.size() - pos <= extra) {  // truncated sequence
    pos = in.size();
    return std::nullopt;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<std::uint8_t>(in[pos + i]);
    if ((next & 0xC0) != 0x80) {
      // Stops on the offending byte, not after it, as it may start a character of its own: E2 41
      // 42 gives one failure, then A and B.
      pos += i;
      return std::nullopt;
    }
    code = (code << 6) | (next & 0x3F);
  }
  pos += extra + 1;
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return code;
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
    // DE00.
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Decodes one code point of UTF-16; nullopt for an unpaired surrogate.
std::optional<char32_t> DecodeUtf16(std::u16string_view in, std::size_t& pos) {
  const char16_t unit = in[pos++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  // The end is tested before in[pos] is read. When the next unit is no low surrogate, pos stays on
  // it, so it is decoded by itself in the next round.
  if (unit >= 0xDC00 || pos == in.size() || in[pos] < 0xDC00 || in[pos] > 0xDFFF) return std::nullopt;
  const char16_t low = in[pos++];
  return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: one to three UTF-8 bytes become one unit, and four become two.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto code = DecodeUtf8(utf8, pos);
    if (!code) return std::nullopt;
    AppendUtf16(out, *code);
  }
  return out;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Only a lower bound, since a single unit such as U+20AC takes three bytes; the string grows
  // when needed.
  out.reserve(utf16.size());
  for (std::size_t pos = 0; pos < utf16.size();) {
    const auto code = DecodeUtf16(utf16, pos);
    if (!code) return std::nullopt;
    AppendUtf8(out, *code);
  }
  return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view utf8) {
  std::u16string out;
  for (std::size_t pos = 0; pos < utf8.size();) AppendUtf16(out, DecodeUtf8(utf8, pos).value_or(kReplacement));
  return out;
}

std::string Utf16ToUtf8Lossy(std::u16string_view utf16) {
  std::string out;
  for (std::size_t pos = 0; pos < utf16.size();) AppendUtf8(out, DecodeUtf16(utf16, pos).value_or(kReplacement));
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Texts of different lengths compare unequal. The casts matter because std::tolower is undefined
  // for negative char values other than EOF.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  return std::ranges::equal(a, b, [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

std::u16string UpperCase(std::u16string_view utf16) {
  std::u16string upper(utf16);
  std::transform(upper.begin(), upper.end(), upper.begin(), registry::UpperUnit);
  return upper;
}

}  // namespace torven::platform::text
