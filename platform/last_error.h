// The thread's last Win32 error, as GetLastError() gives it to the system's
// callers: platform calls that mirror a Windows call which sets it (module
// loading and symbol lookup) leave their error number here. Each thread has
// its own.
//
// Win32ErrorText() gives the English message for the numbers our layer
// reports, so logs can say what a number means.
#pragma once

#include <string_view>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

TORVEN_PLATFORM_API void SetLastWin32Error(Win32Error code) noexcept;

// The calling thread's last error: 0 until something sets it.
TORVEN_PLATFORM_API Win32Error LastWin32Error() noexcept;

// The English message for `code` (static text, e.g. "Access is denied."), or
// empty when the number is not one we know: callers then report their own text.
TORVEN_PLATFORM_API std::string_view Win32ErrorText(Win32Error code) noexcept;

}  // namespace torven::platform
