// The checks every export makes of its 8-bit text arguments, and the key
// text rules that guard secret keys and challenge texts.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "bioapi/bioapi_types.h"

namespace torven::cryptobridge {

// Texts of 256 characters or more are refused.
inline constexpr std::size_t kMaxTextArgument = 255;

struct TextArgument {
  const char* text;
  BioAPI_RETURN code;  // answered when the text is unusable
};

// The code of the first missing text; else the code of the first text that
// is empty or 256 characters or longer; else 0. (All texts are checked for
// presence before any is measured.)
BioAPI_RETURN CheckTextArguments(std::initializer_list<TextArgument> arguments);

// At least 6 bytes, and before the first byte that starts a multibyte
// character (any byte of 0x80 and up) at least one upper-case letter, one
// lower-case letter and one decimal digit.
bool CheckKeyTextRules(std::string_view text);

}  // namespace torven::cryptobridge
