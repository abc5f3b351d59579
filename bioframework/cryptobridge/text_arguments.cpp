/*
 * Checks caller texts by length and key texts by content, reading no more of a caller's text than
 * the limit needs.
 */
#include "bioframework/cryptobridge/text_arguments.h"

#include <cstring>

namespace torven::cryptobridge {
namespace {

constexpr std::size_t kMinKeyText = 6;

bool Unusable(const char* text) {
  // Reads at most 256 bytes, so an unterminated text is not followed further: 255 characters pass,
  // while 256 or more all measure 256 and fail.
  const std::size_t length = ::strnlen(text, kMaxTextArgument + 1);
  return length == 0 || length > kMaxTextArgument;
}

}  // namespace

BioAPI_RETURN CheckTextArguments(std::initializer_list<TextArgument> arguments) {
  for (const TextArgument& argument : arguments) {
    if (argument.text == nullptr) return argument.code;
  }
  // With an empty first text and a null second one, the second one's code has already been
  // answered.
  for (const TextArgument& argument : arguments) {
    if (Unusable(argument.text)) return argument.code;
  }
  return BioAPI_OK;
}

bool CheckKeyTextRules(std::string_view text) {
  if (text.size() < kMinKeyText) return false;
  bool upper = false;
  bool lower = false;
  bool digit = false;
  for (const char c : text) {
    // Length counts all bytes, but letters and digits after this point do not: "Abcde", a byte of
    // 0x80, then "1" fails for want of a digit.
    if (static_cast<unsigned char>(c) >= 0x80) break;
    upper = upper || (c >= 'A' && c <= 'Z');
    lower = lower || (c >= 'a' && c <= 'z');
    digit = digit || (c >= '0' && c <= '9');
  }
  return upper && lower && digit;
}

}  // namespace torven::cryptobridge
