/*
 * Turns a key message into a kWmCommand for a window when it matches an entry of an accelerator
 * table. TranslateAccelerator goes through the table in order, EntryMatches judges each entry by
 * the message and the thread's key state, and the first match is sent.
 */
#include "platform/ui/accelerators.h"

#include <algorithm>

#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {
namespace {

bool KeyHeld(std::uint32_t virtual_key) { return GetKeyState(virtual_key) < 0; }

bool EntryMatches(const Accelerator& entry, const Message& message) {
  if (message.wparam != entry.key) return false;
  const bool alt = (entry.flags & kFAlt) != 0;
  // A character entry ignores kFShift and kFControl: the typed character already reflects those
  // keys.
  if ((entry.flags & kFVirtKey) == 0) return message.message == (alt ? kWmSysChar : kWmChar);
  if (message.message != kWmKeyDown && message.message != kWmSysKeyDown) return false;
  return KeyHeld(kVkShift) == ((entry.flags & kFShift) != 0) && KeyHeld(kVkControl) == ((entry.flags & kFControl) != 0) &&
         KeyHeld(kVkMenu) == alt;
}

}  // namespace

bool TranslateAccelerator(WindowHandle window, const AcceleratorTable& table, const Message& message) {
  if (!IsKeyboardMessage(message.message) || !IsWindow(window)) return false;
  const auto entry = std::ranges::find_if(table, [&](const Accelerator& each) { return EntryMatches(each, message); });
  if (entry == table.end()) return false;
  SendMessage(window, kWmCommand, MakeCommandWParam(entry->command, kAcceleratorCode), 0);
  return true;
}

}  // namespace torven::platform::ui
