// Hot keys: a window registers a key chord under an id of its own; when a
// person presses the chord (PressHotKey, as a test or the logon screen's
// keyboard does), WM_HOTKEY with that id is posted to the window. A chord
// is held by one window at a time, desktop-wide.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

inline constexpr std::uint32_t kWmHotKey = 0x0312;

// Modifier bits of a chord.
inline constexpr std::uint32_t kModAlt = 0x0001;
inline constexpr std::uint32_t kModControl = 0x0002;
inline constexpr std::uint32_t kModShift = 0x0004;
inline constexpr std::uint32_t kModWin = 0x0008;
inline constexpr std::uint32_t kModNoRepeat = 0x4000;  // accepted and ignored
// The bits that make a chord.
inline constexpr std::uint32_t kChordModifiers = kModAlt | kModControl | kModShift | kModWin;

inline constexpr Win32Error kErrorHotKeyAlreadyRegistered = 1409;
inline constexpr Win32Error kErrorHotKeyNotRegistered = 1419;

// RegisterHotKey: the chord `modifiers` + virtual key `key` posts WM_HOTKEY
// (wParam `id`, lParam modifiers in the low word and key in the high word)
// to `window`. 1409 when the chord is already taken, 1400 for a window that
// does not exist, 87 for key 0 or unknown modifier bits. Registering the
// same id of the same window again replaces its chord.
[[nodiscard]] TORVEN_PLATFORM_API Status RegisterHotKey(WindowHandle window, int id, std::uint32_t modifiers,
                                                        std::uint32_t key);

// UnregisterHotKey: frees the chord registered under `id` by `window`;
// 1419 when there is none. A window's chords go with it when it is destroyed.
[[nodiscard]] TORVEN_PLATFORM_API Status UnregisterHotKey(WindowHandle window, int id);

// A person presses the chord: true when a window holds it (and WM_HOTKEY
// was posted to it). Keys that no hot key takes go on to the keyboard
// (keyboard.h's PressKey presses both ways).
TORVEN_PLATFORM_API bool PressHotKey(std::uint32_t modifiers, std::uint32_t key);

// PressHotKey giving the window that holds the chord; 0 when none does.
WindowHandle PostHotKey(std::uint32_t modifiers, std::uint32_t key);

}  // namespace torven::platform::ui
