// Key and value names as the registry takes them in and hands them out.
//
// A name comes in as UTF-16 or UTF-8 and is checked once: valid text, no NUL,
// no '\' in key names, not too long. It is then kept as UTF-8 (the database's
// text) beside its folded form, which is what lookups compare.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/result.h"

namespace torven::platform::registry {

struct Name {
  std::string text;    // as given, UTF-8
  std::string folded;  // case-folded, UTF-8
};

// Splits a '\'-separated path into checked key names; "" gives no names. One
// trailing '\' is allowed; an empty name elsewhere gives 87.
Result<std::vector<Name>> ParseKeyPath(std::u16string_view path);
Result<std::vector<Name>> ParseKeyPath(std::string_view path);

// Checks a value name ("" is the default value).
Result<Name> ParseValueName(std::u16string_view name);
Result<Name> ParseValueName(std::string_view name);

// Copies a stored name into a caller's buffer. In: *length is the buffer's
// capacity counting the terminator; out: the name's length without it. A
// null or short buffer gives 234 with the needed length.
Status CopyNameOut(std::string_view stored, char16_t* buffer, std::uint32_t* length);
Status CopyNameOut(std::string_view stored, char* buffer, std::uint32_t* length);

// Length of a stored name in the given form's code units.
std::uint32_t NameLength(std::string_view stored, TextForm form);

}  // namespace torven::platform::registry
