// One line of a security log file, as the server checks it:
//   "<number> <YYYY/MM/DD hh:mm:ss> <message>" in UTF-8, a space, the SHA-1 of
//   exactly those bytes as 40 lower-case hex digits, and a line feed.
// Each line's digest covers its own text only (the server's format).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace torven::logon {

// The line at `time` (local time of the machine).
std::string FormatSecurityLogLineAt(std::uint32_t number, std::u16string_view message, const platform::LocalTime& time);

}  // namespace torven::logon

namespace torven {

// The line stamped with the clock's local time now.
std::string FormatSecurityLogLine(std::uint32_t number, std::u16string_view message);

}  // namespace torven
