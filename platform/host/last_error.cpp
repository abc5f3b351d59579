/*
 * Keeps one error number per thread, kSuccess until that thread stores another.
 */
#include "platform/last_error.h"

namespace torven::platform {
namespace {

thread_local Win32Error t_last_error = kSuccess;

}  // namespace

void SetLastWin32Error(Win32Error code) noexcept { t_last_error = code; }

Win32Error LastWin32Error() noexcept { return t_last_error; }

}  // namespace torven::platform
