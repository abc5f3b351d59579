// Accelerator tables: a program's keyboard shortcuts, kept with its dialogs
// in its resource set (resources.h). An entry names a key, the modifiers
// that must be held (exactly those) and the command it gives: a window's
// loop offers each key message to the table (TranslateAccelerator) before
// it goes on, and a key that matches becomes kWmCommand for the window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

// An entry's flags (the system's values). kFVirtKey: `key` is a virtual key
// matched as it goes down, with Shift, Ctrl and Alt held exactly as kFShift,
// kFControl and kFAlt say; without it `key` is a character matched as typed
// (kWmChar, or kWmSysChar with kFAlt). kFNoInvert: no menu is highlighted
// (we have none to highlight).
inline constexpr std::uint8_t kFVirtKey = 0x01;
inline constexpr std::uint8_t kFNoInvert = 0x02;
inline constexpr std::uint8_t kFShift = 0x04;
inline constexpr std::uint8_t kFControl = 0x08;
inline constexpr std::uint8_t kFAlt = 0x10;

struct Accelerator {
  std::uint8_t flags = 0;
  std::uint16_t key = 0;
  std::uint16_t command = 0;
  bool operator==(const Accelerator&) const = default;
};

// The entries in order: the first that matches wins.
using AcceleratorTable = std::vector<Accelerator>;

// wParam's high word in the kWmCommand an accelerator gives.
inline constexpr std::uint32_t kAcceleratorCode = 1;

// TranslateAccelerator: when `message` is a key that an entry of `table`
// matches (the modifiers as the calling thread holds them, GetKeyState),
// sends kWmCommand (the command in wParam's low word, kAcceleratorCode
// above, lParam 0) to `window` and returns true. False for any other
// message or no such window.
TORVEN_PLATFORM_API bool TranslateAccelerator(WindowHandle window, const AcceleratorTable& table,
                                              const Message& message);

}  // namespace torven::platform::ui
