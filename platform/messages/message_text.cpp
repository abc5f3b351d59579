/*
 * Expands a message text in one pass from left to right, copying plain runs and handling each %
 * sequence as it is met. ExpandMessage drives the pass: Escape answers for a non-digit after the
 * %, ParseInsert reads an insert's number and spec, and FormatInsert renders the matching
 * argument. Inserted text is not scanned again, so a % inside an argument stays as it is.
 */
#include "platform/messages/message_text.h"

#include <cctype>
#include <charconv>
#include <new>
#include <optional>

namespace torven::platform {
namespace {

using Expanded = Result<std::u16string>;

// One insert as written: its number, its spec ("s" when none) and its length.
struct Insert {
  std::size_t number = 0;
  std::u16string_view spec;
  std::size_t length = 0;
};

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The insert at the start of `text` ("%" then a digit 1-9), or nothing when
// its "!spec!" is not closed.
std::optional<Insert> ParseInsert(std::u16string_view text) {
  Insert insert;
  // Starts after the % and takes at most two digits, so %123 is insert 12 followed by a plain 3.
  // In %12!d! the closing ! is at 5, which makes the length 6.
  std::size_t at = 1;
  while (at < text.size() && at < 3 && IsDigit(text[at])) insert.number = insert.number * 10 + (text[at++] - u'0');
  insert.spec = u"s";
  if (at < text.size() && text[at] == u'!') {
    const std::size_t close = text.find(u'!', at + 1);
    if (close == std::u16string_view::npos) return std::nullopt;
    insert.spec = text.substr(at + 1, close - at - 1);
    at = close + 1;
  }
  insert.length = at;
  return insert;
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The insert's text, or nothing when the argument does not fit its spec.
std::optional<std::u16string> FormatInsert(const MessageArgument& argument, std::u16string_view spec) {
  if (const auto* text = std::get_if<std::u16string_view>(&argument)) {
    return spec == u"s" ? std::optional<std::u16string>(*text) : std::nullopt;
  }
  // A bare %1 has the spec s, so a number passed for it matches no branch below and is refused.
  const std::int64_t number = std::get<std::int64_t>(argument);
  // The longest results, such as -9223372036854775808, take 20 characters, so to_chars cannot run
  // out of room.
  char digits[24];
  std::to_chars_result written{};
  if (spec == u"d" || spec == u"i") {
    written = std::to_chars(digits, digits + sizeof digits, number);
  } else if (spec == u"u") {
    // A negative number shows as its 64-bit pattern: -1 gives 18446744073709551615 here and
    // sixteen f digits with x.
    written = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(number));
  } else if (spec == u"x" || spec == u"X") {
    written = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(number), 16);
    if (spec == u"X") {
      for (char* at = digits; at != written.ptr; ++at) *at = static_cast<char>(std::toupper(*at));
    }
  } else {
    return std::nullopt;
  }
  return Widen(std::string_view(digits, written.ptr));
}

// What "%c" stands for, for an escape character c.
std::u16string_view Escape(const char16_t& unit) {
  switch (unit) {
    case u'n':
      return u"\r\n";
    case u'r':
      return u"\r";
    case u't':
      return u"\t";
    case u'b':
      return u" ";
    default:
      // The view points at the caller's own unit, so the parameter must stay a reference; a copy
      // would be gone on return.
      return std::u16string_view(&unit, 1);
  }
}

}  // namespace

Expanded ExpandMessage(std::u16string_view text, std::uint32_t flags, std::span<const MessageArgument> arguments) {
  try {
    std::u16string out;
    std::size_t at = 0;
    while (at < text.size() && out.size() <= kMaxMessageLength) {
      const std::size_t percent = text.find(u'%', at);
      out.append(text.substr(at, percent == std::u16string_view::npos ? std::u16string_view::npos : percent - at));
      if (percent == std::u16string_view::npos || percent + 1 == text.size()) break;
      const char16_t next = text[percent + 1];
      // Tested before the digit case, so an insert's number is at least 1 and the index number - 1
      // below cannot wrap.
      if (next == u'0') break;
      if (!IsDigit(next)) {
        out.append(Escape(text[percent + 1]));
        at = percent + 2;
        continue;
      }
      const auto insert = ParseInsert(text.substr(percent));
      if (flags & kFormatMessageIgnoreInserts) {
        // An unclosed spec has no known end, so the rest of the text is copied as written.
        const std::size_t length = insert ? insert->length : text.size() - percent;
        out.append(text.substr(percent, length));
        at = percent + length;
        continue;
      }
      if (!insert || !(flags & kFormatMessageArgumentArray) || insert->number > arguments.size()) {
        return Expanded::Error(kErrorInvalidParameter);
      }
      const auto value = FormatInsert(arguments[insert->number - 1], insert->spec);
      if (!value) return Expanded::Error(kErrorInvalidParameter);
      // One unit past the limit is enough for the check after the loop: with 0x7FFF units in out,
      // at most two more are added, however long the argument is.
      out.append(value->substr(0, kMaxMessageLength + 1 - out.size()));
      at = percent + insert->length;
    }
    if (out.size() > kMaxMessageLength) return Expanded::Error(kErrorMoreData);
    return out;
  } catch (const std::bad_alloc&) {
    return Expanded::Error(kErrorNotEnoughMemory);
  }
}

}  // namespace torven::platform
