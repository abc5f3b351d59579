// Settings files in the INI form ("[Section]" lines, then "key=value"
// lines), the stand-in for the system's private profile reads.
//
// Section and key names compare without ASCII case; spaces around names and
// values are dropped; lines starting with ';' or '#' are comments; the first
// matching key of the first matching section wins. Lines without '=' are
// ignored. Nothing is ever written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace torven::platform {

// Files larger than this are not read (their values count as absent).
inline constexpr std::uintmax_t kIniFileLimit = 64 * 1024;

// The value of `key` in `[section]` of `text`; nullopt when absent.
TORVEN_PLATFORM_API std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                                            std::string_view key);

// The same read from `file`; nullopt when the file is missing, unreadable or
// above kIniFileLimit, or the key is absent.
TORVEN_PLATFORM_API std::optional<std::string> ReadIniValue(const std::filesystem::path& file,
                                                            std::string_view section, std::string_view key);

// A value that is a whole decimal number from 0 to 0xFFFFFFFF (digits only,
// no sign); nullopt for anything else ("abc", "-1", "3x", "").
TORVEN_PLATFORM_API std::optional<std::uint32_t> ParseIniUnsigned(std::string_view value);

}  // namespace torven::platform
