// A person's keys: where they go, the messages they make, and the
// characters they type.
#include "platform/ui/keyboard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "platform/text.h"
#include "platform/ui/desktop.h"
#include "platform/ui/thread_queue.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {
namespace {

// The modifiers in the order a person puts them down.
struct Modifier {
  std::uint32_t bit;
  std::uint32_t virtual_key;
};
constexpr std::array<Modifier, 4> kModifiers{{
    {kModControl, kVkControl},
    {kModShift, kVkShift},
    {kModAlt, kVkMenu},
    {kModWin, kVkLWin},
}};

// The window the foreground thread's keys are aimed at: its focus, when
// that lies in the foreground window; the foreground window otherwise.
WindowHandle KeyTarget() {
  const WindowHandle foreground = GetForegroundWindow();
  if (foreground == 0) return 0;
  const WindowHandle focus = GetThreadFocus(GetWindowThreadProcessId(foreground, nullptr));
  return focus == foreground || IsChild(foreground, focus) ? focus : foreground;
}

// The messages of one press: modifiers down, the key down and up,
// modifiers up; each a menu key's message while Alt is held without Ctrl.
std::vector<Message> Strokes(WindowHandle target, std::uint32_t modifiers, std::uint32_t key) {
  std::vector<Message> strokes;
  bool alt = false;
  bool control = false;
  const auto stroke = [&](std::uint32_t virtual_key, bool down) {
    const bool menu = alt && !control;
    const std::uint32_t message = down ? (menu ? kWmSysKeyDown : kWmKeyDown) : (menu ? kWmSysKeyUp : kWmKeyUp);
    const LParam lparam = 1 | (alt ? kKeyAltHeld : 0) | (down ? 0 : kKeyWasDown | kKeyGoingUp);
    strokes.push_back(Message{target, message, virtual_key, lparam});
  };
  const auto hold = [&](const Modifier& modifier, bool down) {
    // Alt counts as held on its own way down and its own way up.
    if (modifier.bit == kModAlt && down) alt = true;
    if (modifier.bit == kModControl && down) control = true;
    stroke(modifier.virtual_key, down);
    if (modifier.bit == kModAlt && !down) alt = false;
    if (modifier.bit == kModControl && !down) control = false;
  };
  for (const Modifier& modifier : kModifiers) {
    if ((modifiers & modifier.bit) != 0) hold(modifier, true);
  }
  stroke(key, true);
  stroke(key, false);
  for (auto modifier = kModifiers.rbegin(); modifier != kModifiers.rend(); ++modifier) {
    if ((modifiers & modifier->bit) != 0) hold(*modifier, false);
  }
  return strokes;
}

bool Held(std::uint32_t virtual_key) { return CurrentQueue()->KeyDown(virtual_key); }

// The character a key types on a US keyboard with these modifiers held.
std::optional<char16_t> Character(std::uint32_t key, bool shift, bool control, bool alt) {
  static constexpr std::u16string_view kShiftedDigits = u")!@#$%^&*(";
  if (key >= 'A' && key <= 'Z') {
    if (control) return alt ? std::nullopt : std::optional<char16_t>(static_cast<char16_t>(key - 'A' + 1));
    return static_cast<char16_t>(shift ? key : key + ('a' - 'A'));
  }
  if (key >= '0' && key <= '9') {
    if (control) return std::nullopt;
    return shift ? kShiftedDigits[key - '0'] : static_cast<char16_t>(key);
  }
  switch (key) {
    case kVkSpace:
    case kVkBack:
    case kVkTab:
    case kVkReturn:
    case kVkEscape:
      return static_cast<char16_t>(key);
    default:
      return std::nullopt;
  }
}

// A chord's key word: a letter or digit, a key's name, or a number.
std::optional<std::uint32_t> KeyNamed(std::string_view word) {
  if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0])) != 0) {
    return static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(word[0])));
  }
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 5> kNames{{
      {"enter", kVkReturn}, {"escape", kVkEscape}, {"tab", kVkTab}, {"space", kVkSpace}, {"backspace", kVkBack}}};
  for (const auto& [name, key] : kNames) {
    if (text::EqualsIgnoringAsciiCase(word, name)) return key;
  }
  const bool hex = word.starts_with("0x") || word.starts_with("0X");
  if (hex) word.remove_prefix(2);
  std::uint32_t key = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), key, hex ? 16 : 10);
  if (word.empty() || error != std::errc() || end != word.data() + word.size() || key == 0 || key > 0xFF) {
    return std::nullopt;
  }
  return key;
}

}  // namespace

std::optional<KeyChord> ParseKeyChord(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> kModifierNames{{
      {"ctrl", kModControl}, {"alt", kModAlt}, {"shift", kModShift}, {"win", kModWin}}};
  KeyChord chord;
  for (std::size_t plus; (plus = text.find('+')) != std::string_view::npos; text.remove_prefix(plus + 1)) {
    const std::string_view word = text.substr(0, plus);
    const auto named = std::ranges::find_if(
        kModifierNames, [&](const auto& modifier) { return text::EqualsIgnoringAsciiCase(word, modifier.first); });
    if (named == kModifierNames.end()) return std::nullopt;
    chord.modifiers |= named->second;
  }
  const std::optional<std::uint32_t> key = KeyNamed(text);
  if (!key) return std::nullopt;
  chord.key = *key;
  return chord;
}

Result<WindowHandle> PressKey(std::uint32_t modifiers, std::uint32_t key) {
  if (key == 0 || key > 0xFF || (modifiers & ~(kChordModifiers | kModNoRepeat)) != 0) {
    return Result<WindowHandle>::Error(kErrorInvalidParameter);
  }
  if (const WindowHandle holder = PostHotKey(modifiers, key)) return holder;
  const WindowHandle target = KeyTarget();
  if (target == 0) return Result<WindowHandle>::Error(kErrorInvalidWindowHandle);
  // A key may end its window before the rest of the press arrives (Escape
  // closing a dialog): what comes after is lost, as it is to a person.
  for (const Message& stroke : Strokes(target, modifiers, key)) {
    (void)PostMessage(stroke.window, stroke.message, stroke.wparam, stroke.lparam);
  }
  return target;
}

std::int16_t GetKeyState(std::uint32_t virtual_key) {
  return Held(virtual_key) ? std::numeric_limits<std::int16_t>::min() : std::int16_t{0};
}

bool TranslateMessage(const Message& message) {
  if (message.message != kWmKeyDown && message.message != kWmSysKeyDown) return false;
  const bool control = Held(kVkControl);
  const bool alt = Held(kVkMenu);
  const std::optional<char16_t> typed = Character(static_cast<std::uint32_t>(message.wparam), Held(kVkShift), control, alt);
  if (!typed) return false;
  const std::uint32_t kind = alt && !control ? kWmSysChar : kWmChar;
  return CurrentQueue()->PostFirst(Message{message.window, kind, *typed, message.lparam});
}

}  // namespace torven::platform::ui
