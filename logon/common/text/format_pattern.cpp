/*
 * Expands printf-style patterns from typed arguments. FormatPattern copies plain text, lets
 * ParseConversion measure what follows a percent sign, compares its kind with the next argument,
 * and appends the text or the number from Digits after Padded has widened it. Arguments are taken
 * in order, one for each conversion that fits; one that does not fit is copied as text and uses
 * none up.
 */
#include "logon/common/text/format_pattern.h"

namespace torven::logon {
namespace {

struct Conversion {
  bool zero_pad = false;
  std::size_t width = 0;
  char16_t kind = 0;
  // Set together with kind, so an unknown conversion has length 0 and the caller must move on by
  // itself.
  std::size_t length = 0;  // units of the pattern it takes, '%' included
};

// The conversion at `at` (a '%'); kind 0 when it is not one we know.
Conversion ParseConversion(std::u16string_view pattern, std::size_t at) {
  Conversion conversion;
  std::size_t next = at + 1;
  if (next < pattern.size() && pattern[next] == u'0') {
    conversion.zero_pad = true;
    ++next;
  }
  // Digits are taken only while the width is below 64, which keeps it at 639 or less and rules out
  // overflow. In %640d the width stops at 64, the 0 left over is no known kind, and the whole is
  // copied as text.
  while (next < pattern.size() && pattern[next] >= u'0' && pattern[next] <= u'9' && conversion.width < 64) {
    conversion.width = conversion.width * 10 + static_cast<std::size_t>(pattern[next] - u'0');
    ++next;
  }
  if (next < pattern.size() && std::u16string_view(u"sduxX%").find(pattern[next]) != std::u16string_view::npos) {
    conversion.kind = pattern[next];
    conversion.length = next + 1 - at;
  }
  return conversion;
}

std::u16string Digits(std::int64_t number, char16_t kind) {
  const char16_t* digits = kind == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";
  const bool hex = kind == u'x' || kind == u'X';
  // %x and %u print the 32-bit unsigned form, as the C library does for an int.
  const bool is_unsigned = hex || kind == u'u';
  const bool negative = !is_unsigned && number < 0;
  // The unsigned kinds keep only the low 32 bits, so -1 prints as ffffffff with %x. Negating in
  // unsigned arithmetic also covers the smallest 64-bit number, whose magnitude has no signed
  // form.
  std::uint64_t magnitude = is_unsigned ? static_cast<std::uint32_t>(number)
                                        : (negative ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number));
  const std::uint64_t base = hex ? 16 : 10;
  std::u16string text;
  // The body runs at least once, so 0 prints as a single 0. Digits arrive lowest first, hence each
  // goes in front.
  do {
    text.insert(text.begin(), digits[magnitude % base]);
    magnitude /= base;
  } while (magnitude != 0);
  if (negative) text.insert(text.begin(), u'-');
  return text;
}

// Fills up on the left and never cuts a longer text. Zeros go behind a minus sign: -5 becomes -005
// with %04d, but two spaces and -5 with %4d. Text for %s is filled with spaces even when the 0
// flag is given.
std::u16string Padded(std::u16string text, const Conversion& conversion) {
  if (text.size() >= conversion.width) return text;
  const std::size_t missing = conversion.width - text.size();
  if (conversion.zero_pad && conversion.kind != u's') {
    const std::size_t sign = !text.empty() && text[0] == u'-' ? 1 : 0;
    text.insert(sign, missing, u'0');
  } else {
    text.insert(0, missing, u' ');
  }
  return text;
}

}  // namespace

std::u16string FormatPattern(std::u16string_view pattern, std::span<const PatternArgument> arguments) {
  std::u16string out;
  std::size_t next_argument = 0;
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern[at] != u'%') {
      out.push_back(pattern[at++]);
      continue;
    }
    const Conversion conversion = ParseConversion(pattern, at);
    // Handled before an argument is looked up, so a percent sign uses none up. A width is dropped:
    // %5% gives one percent sign.
    if (conversion.kind == u'%') {
      out.push_back(u'%');
      at += conversion.length;
      continue;
    }
    const PatternArgument* argument = next_argument < arguments.size() ? &arguments[next_argument] : nullptr;
    const bool wants_text = conversion.kind == u's';
    const bool fits = conversion.kind != 0 && argument != nullptr &&
                      (wants_text ? std::holds_alternative<std::u16string_view>(*argument)
                                  : std::holds_alternative<std::int64_t>(*argument));
    if (!fits) {
      // Copies only the percent sign; the rest of the conversion follows as ordinary text, so %5d
      // without an argument comes out as %5d.
      out.push_back(pattern[at++]);
      continue;
    }
    ++next_argument;
    // With the number 0x1234, the pattern (fc:%08x) gives (fc:00001234).
    out += Padded(wants_text ? std::u16string(std::get<std::u16string_view>(*argument))
                             : Digits(std::get<std::int64_t>(*argument), conversion.kind),
                  conversion);
    at += conversion.length;
  }
  return out;
}

}  // namespace torven::logon
