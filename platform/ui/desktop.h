// The desktop: the screen-sized desktop window at the root (one monitor, a
// task bar along its bottom), the top-level windows on it, the one
// foreground window of the desktop, each thread's active window and
// keyboard focus, and the messages the machine itself sends to every
// top-level window (power events, session end), which tests inject.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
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

// The desktop keeps its top-level windows in a z-order of two bands:
// topmost windows (kWsExTopmost) above all others. A new window goes on top
// of its band; activation brings a window to the top of its band with the
// windows it owns straight above it; SetWindowPos moves it (window.h).

// Calls `visit` for each top-level window in z-order, top first; false
// from `visit` stops it. False when stopped.
TORVEN_PLATFORM_API bool EnumWindows(const std::function<bool(WindowHandle)>& visit);

// The window a person would point at on the screen at (x, y): the highest
// visible top-level window there, then down through its visible children
// (the first in sibling order on top) as far as an enabled one holds the
// point. The desktop window when no other is there; 0 off the screen.
TORVEN_PLATFORM_API WindowHandle WindowFromPoint(int x, int y);

// The pointer's place on the screen (GetCursorPos): where a person last
// clicked through the driver (a list's row, a toolbar's button); the
// screen's centre before that. SetCursorPos moves it (kept on the screen).
TORVEN_PLATFORM_API bool GetCursorPos(Point& point);
TORVEN_PLATFORM_API bool SetCursorPos(int x, int y);

// The calling thread's active window (a top-level window it owns), or 0.
TORVEN_PLATFORM_API WindowHandle GetActiveWindow();
// Makes `window` (a top-level window of the calling thread) active, so it
// comes to the top of its band; returns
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
// window of its thread (so to the top of its band). False for no such
// window.
TORVEN_PLATFORM_API bool SetForegroundWindow(WindowHandle window);

// AttachThreadInput: records that thread `from_thread`'s input is attached
// to `to_thread`'s (or, with `attach` false, no longer). False for a thread
// without a message queue, a thread attached to itself, or detaching a pair
// not attached. A thread's attachments end with it.
TORVEN_PLATFORM_API bool AttachThreadInput(std::uint32_t from_thread, std::uint32_t to_thread, bool attach);
// The pairs (from, to) attached now.
TORVEN_PLATFORM_API std::vector<std::pair<std::uint32_t, std::uint32_t>> AttachedThreadInputs();

// Declares this process 32-bit (or 64-bit, as it is by default), for
// IsWow64Process (processes.h); before its first window call. 87 for
// another number.
TORVEN_PLATFORM_API Status DeclareProcessBitness(std::uint32_t bitness);

// Sends kWmPowerBroadcast with `event` to every top-level window, as the
// machine does when its power state changes.
TORVEN_PLATFORM_API void InjectPowerBroadcast(WParam event);
// Sends kWmQueryEndSession to every top-level window; true when none
// refused (answered 0).
TORVEN_PLATFORM_API bool InjectQueryEndSession();

}  // namespace torven::platform::ui
