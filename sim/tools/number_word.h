// A word of trvsim's command line or script as a number: sensor instance
// ids in hex, fingers and counts in decimal.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace torven::sim::tools {

// The whole word in `base`; nothing for an empty word, a stray character or
// a value out of range of `Number`.
template <class Number>
std::optional<Number> ParseNumber(std::string_view text, int base) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace torven::sim::tools
