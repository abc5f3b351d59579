// Windows itself: the version test before the restart questions, and the
// restart.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace torven::useradmin {

// Whether Windows passes the test: `fields` is a mix of
// platform::kVerMajorVersion, kVerMinorVersion and kVerServicePackMajor,
// each compared by `comparison` (platform::kVerGreaterEqual...) with the
// given number. 0 when it holds, else the last error of the test (1150
// when it does not hold, 87 for fields it does not know).
platform::Win32Error CheckWindowsVersion(std::uint32_t fields, std::uint8_t comparison, std::uint32_t major,
                                         std::uint32_t minor, std::uint16_t service_pack_major);

// Enables the process's shutdown privilege and asks for a reboot. The first
// error: 1245 without a logon, 1300 when the process may not shut down,
// else ExitWindowsEx's. Callers do not look at it.
platform::Win32Error RestartWindows();

}  // namespace torven::useradmin
