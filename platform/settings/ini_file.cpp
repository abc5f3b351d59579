/*
 * Looks up single values in INI text and turns them into numbers, with nothing cached between
 * calls. ReadIniValue loads a whole file within a size limit and hands it to FindIniValue, which
 * scans line by line and stops at the first match. ParseIniUnsigned is a separate step for callers
 * that want a number. Every failure, from a missing file to a malformed number, comes back as
 * nullopt.
 */
#include "platform/ini_file.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/text.h"

namespace torven::platform {
namespace {

std::string_view Trim(std::string_view text) {
  // Carriage return is included so that lines ending in CR LF lose it after the split at the line
  // feed.
  constexpr std::string_view kSpace = " \t\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// The name of a "[name]" line; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

}  // namespace

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section, std::string_view key) {
  bool in_section = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (const auto name = SectionName(line)) {
      // Set anew at each header, so a section that appears twice is searched in both places.
      in_section = text::EqualsIgnoringAsciiCase(*name, section);
      continue;
    }
    // Only the first equals sign separates, so "a = b = c" gives key a and value "b = c". A key
    // with nothing after the sign yields an empty string, not nullopt.
    const auto equals = line.find('=');
    if (!in_section || equals == std::string_view::npos) continue;
    if (text::EqualsIgnoringAsciiCase(Trim(line.substr(0, equals)), key)) {
      return std::string(Trim(line.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

std::optional<std::string> ReadIniValue(const std::filesystem::path& file, std::string_view section,
                                        std::string_view key) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  // The size is checked before reading, so an oversized file is never loaded. A missing file
  // already fails here.
  if (error || size > kIniFileLimit) return std::nullopt;
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  return FindIniValue(text, section, key);
}

std::optional<std::uint32_t> ParseIniUnsigned(std::string_view value) {
  // Requires a digit first, which rules out signs and leading spaces. The whole text must then be
  // used and fit 32 bits: "007" gives 7, while "12px" and "4294967296" give nullopt.
  if (value.empty() || value.front() < '0' || value.front() > '9') return std::nullopt;
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number, 10);
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return number;
}

}  // namespace torven::platform
