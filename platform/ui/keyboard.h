// The keyboard: a person presses a key, alone or with modifiers held (a
// chord). A hot key registered for the chord takes it first (hot_keys.h);
// otherwise the key goes to the foreground window's thread, aimed at that
// thread's focus window when the focus lies in the foreground window, else
// at the foreground window itself: the modifiers go down, the key goes down
// and up, the modifiers come up, each as a posted kWmKeyDown / kWmKeyUp
// (kWmSysKeyDown / kWmSysKeyUp while Alt is held without Ctrl, as the system
// reports menu keys). A thread's loop turns a key going down into the
// character it types (TranslateMessage); a modal dialog's loop first
// offers it to the dialog's accelerators and dialog keys (dialog.h).
//
// Each thread knows which keys are down as of the last key message it took
// from its queue (GetKeyState), so an accelerator sees the modifiers held
// when its key was pressed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/hot_keys.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

// Virtual keys (the system's values); letters and digits are their
// upper-case ASCII codes ('A'..'Z', '0'..'9').
inline constexpr std::uint32_t kVkBack = 0x08;
inline constexpr std::uint32_t kVkTab = 0x09;
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;  // Alt
inline constexpr std::uint32_t kVkEscape = 0x1B;
inline constexpr std::uint32_t kVkSpace = 0x20;
inline constexpr std::uint32_t kVkLWin = 0x5B;

// lParam bits of a key message: repeat count 1 in the low word; the context
// bit (Alt held), the key's previous state and its transition (going up).
inline constexpr LParam kKeyAltHeld = LParam{1} << 29;
inline constexpr LParam kKeyWasDown = LParam{1} << 30;
inline constexpr LParam kKeyGoingUp = LParam{1} << 31;

// True for the four key messages and the two character messages.
constexpr bool IsKeyboardMessage(std::uint32_t message) {
  return message == kWmKeyDown || message == kWmKeyUp || message == kWmChar || message == kWmSysKeyDown ||
         message == kWmSysKeyUp || message == kWmSysChar;
}

// A person presses virtual key `key` (1..255) with `modifiers` (kModAlt,
// kModControl, kModShift, kModWin; kModNoRepeat ignored) held, as the top
// of this file says. Gives the window it reached: the hot key's holder, or
// the window the key messages were posted to. 87 for a key out of range or
// unknown modifier bits; 1400 when no hot key takes the chord and there is
// no foreground window. A foreground window of another process of the
// session gets the keys itself (its focus is that process's own).
[[nodiscard]] TORVEN_PLATFORM_API Result<WindowHandle> PressKey(std::uint32_t modifiers, std::uint32_t key);

// A chord as scripts write it: modifiers ("ctrl", "alt", "shift", "win",
// any case) joined to the key by "+", the key a letter or digit, a name
// ("enter", "escape", "tab", "space", "backspace") or a virtual key's
// number ("0x51", "81"); "ctrl+alt+q", "escape", "shift+a".
struct KeyChord {
  std::uint32_t modifiers = 0;
  std::uint32_t key = 0;
  bool operator==(const KeyChord&) const = default;
};
// Nothing for a text that is no chord (an unknown word, a key outside 1..255).
TORVEN_PLATFORM_API std::optional<KeyChord> ParseKeyChord(std::string_view text);

// GetKeyState: negative (the high bit set) while `virtual_key` is down, as
// of the last key message the calling thread took from its queue.
TORVEN_PLATFORM_API std::int16_t GetKeyState(std::uint32_t virtual_key);

// TranslateMessage: for a key going down that types a character, posts the
// character (kWmChar, or kWmSysChar while Alt is held without Ctrl) to the
// same window, ahead of anything queued, so it comes next. Characters are a
// US keyboard's: letters (Shift for capitals; Ctrl gives the control codes
// 1..26), digits and their shifted signs, space, backspace, tab, return and
// escape. True when a character was posted.
TORVEN_PLATFORM_API bool TranslateMessage(const Message& message);

}  // namespace torven::platform::ui
