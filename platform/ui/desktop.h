// The desktop: the screen-sized desktop window at the root (one monitor, a
// task bar along its bottom), the top-level windows on it, the one
// foreground window of the desktop, each thread's active window and
// keyboard focus, and the messages the machine itself sends to every
// top-level window (power events, session end), which tests inject.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

// The desktop window: always there, never destroyed, 1920 x 1080.
TORVEN_PLATFORM_API WindowHandle GetDesktopWindow();
// The work area (the screen less the task bar) of the monitor nearest to
// `window` (MonitorFromWindow with MONITOR_DEFAULTTONEAREST, then
// GetMonitorInfo's rcWork); there is one monitor, so any window gives it.
TORVEN_PLATFORM_API Rect GetMonitorWorkArea(WindowHandle window);

// Every top-level window, oldest first (the desktop window not included).
TORVEN_PLATFORM_API std::vector<WindowHandle> TopLevelWindows();

// The calling thread's active window (a top-level window it owns), or 0.
TORVEN_PLATFORM_API WindowHandle GetActiveWindow();
// Makes `window` (a top-level window of the calling thread) active; returns
// the window active before, 0 when there was none or `window` is not one.
TORVEN_PLATFORM_API WindowHandle SetActiveWindow(WindowHandle window);

// Gives the keyboard focus to `window` (a window of the calling thread);
// returns the window that had it, 0 when none did or `window` is not one.
TORVEN_PLATFORM_API WindowHandle SetFocus(WindowHandle window);
// The calling thread's focus window, or 0.
TORVEN_PLATFORM_API WindowHandle GetFocus();
// The focus window of thread `thread_id` (GetGUIThreadInfo's hwndFocus), or 0.
TORVEN_PLATFORM_API WindowHandle GetThreadFocus(std::uint32_t thread_id);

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
