// Case folding for key and value names: two names are the same name when
// their folded forms are equal.
//
// Unicode simple case folding (one code point to one code point), so a
// folded name has the same length in UTF-16 units as the name. Folded names
// are stored beside the names and looked up by equality; the table must
// therefore not change for a database in use.
#pragma once

#include <string>
#include <string_view>

namespace torven::platform::registry {

// The folded form of a code point.
char32_t FoldCodePoint(char32_t code_point);

// The folded form of a name; unpaired surrogates are kept as they are.
std::u16string FoldName(std::u16string_view utf16);

}  // namespace torven::platform::registry
