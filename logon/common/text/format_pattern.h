// The printf-style patterns of the logon modules' string tables ("%s",
// "%d", "(fc:%08x)"), filled from typed arguments. A pattern comes from a
// resource the module may not own, so a conversion with no argument left or
// of the other kind is written out as it stands instead of reading anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace torven::logon {

// A text for %s, a number for %d, %u, %x and %X.
using PatternArgument = std::variant<std::u16string_view, std::int64_t>;

// Supports the flag '0', a width, and %% for a percent sign.
std::u16string FormatPattern(std::u16string_view pattern, std::span<const PatternArgument> arguments);

}  // namespace torven::logon
