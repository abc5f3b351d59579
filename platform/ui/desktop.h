// The desktop: the screen-sized desktop window at the root, the top-level
// windows on it, the one foreground window of the desktop and each thread's
// active window, and the messages the machine itself sends to every
// top-level window (power events, session end), which tests inject.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

// The desktop window: always there, never destroyed, 1920 x 1080.
TORVEN_PLATFORM_API WindowHandle GetDesktopWindow();

// Every top-level window, oldest first (the desktop window not included).
TORVEN_PLATFORM_API std::vector<WindowHandle> TopLevelWindows();

// The calling thread's active window (a top-level window it owns), or 0.
TORVEN_PLATFORM_API WindowHandle GetActiveWindow();
// Makes `window` (a top-level window of the calling thread) active; returns
// the window active before, 0 when there was none or `window` is not one.
TORVEN_PLATFORM_API WindowHandle SetActiveWindow(WindowHandle window);

// The desktop's foreground window, or 0.
TORVEN_PLATFORM_API WindowHandle GetForegroundWindow();
// Brings a top-level window to the foreground and makes it the active
// window of its thread. False for no such window.
TORVEN_PLATFORM_API bool SetForegroundWindow(WindowHandle window);

// Sends kWmPowerBroadcast with `event` to every top-level window, as the
// machine does when its power state changes.
TORVEN_PLATFORM_API void InjectPowerBroadcast(WParam event);
// Sends kWmQueryEndSession to every top-level window; true when none
// refused (answered 0).
TORVEN_PLATFORM_API bool InjectQueryEndSession();

}  // namespace torven::platform::ui
