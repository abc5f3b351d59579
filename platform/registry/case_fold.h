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

// The capital of a UTF-16 unit by the same data, read backwards: of the
// letters that fold to the unit's folded form, one from a run of capitals
// (so 'k' gives 'K', not the Kelvin sign), the lowest when there are
// several; the unit itself when none folds there. Cherokee, whose folding
// goes to the capitals, comes out in its small letters; surrogates and
// units without a case are kept.
char16_t UpperUnit(char16_t unit);

}  // namespace torven::platform::registry
