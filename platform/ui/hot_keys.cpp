// Hot keys: one table per process of the chords held and by whom. Handles
// are never reused, so a chord whose window is gone is simply free again.
#include "platform/ui/hot_keys.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/ui/window.h"

namespace torven::platform::ui {
namespace {

struct Chord {
  std::uint32_t modifiers;
  std::uint32_t key;
  // Gives the map its key order, modifiers first and then key; two chords are the same only when
  // both match.
  auto operator<=>(const Chord&) const = default;
};

struct Holder {
  WindowHandle window;
  int id;
};

class HotKeyTable {
 public:
  // Drops vanished windows first, so their chords do not count as taken. The conflict test comes
  // before Remove, so a refused call leaves the id's old chord in force. Another id of the same
  // window is refused too.
  Status Register(WindowHandle window, int id, Chord chord) {
    std::lock_guard lock(mutex_);
    DropGone();
    const auto held = chords_.find(chord);
    if (held != chords_.end() && (held->second.window != window || held->second.id != id)) {
      return kErrorHotKeyAlreadyRegistered;
    }
    // Keeps one chord per window and id: if id 1 held Ctrl+Q and now asks for Ctrl+W, Ctrl+Q is
    // freed here.
    Remove(window, id);
    chords_[chord] = Holder{window, id};
    return {};
  }

  Status Unregister(WindowHandle window, int id) {
    std::lock_guard lock(mutex_);
    return Remove(window, id) ? Status() : Status(kErrorHotKeyNotRegistered);
  }

  // Answers with a copy, so PostHotKey posts after the lock is released.
  std::optional<Holder> HolderOf(Chord chord) {
    std::lock_guard lock(mutex_);
    DropGone();
    const auto held = chords_.find(chord);
    if (held == chords_.end()) return std::nullopt;
    return held->second;
  }

 private:
  // Searches by holder because the map is keyed by chord. The caller holds mutex_.
  bool Remove(WindowHandle window, int id) {
    return std::erase_if(chords_, [&](const auto& entry) {
             return entry.second.window == window && entry.second.id == id;
           }) > 0;
  }
  void DropGone() {
    std::erase_if(chords_, [](const auto& entry) { return !IsWindow(entry.second.window); });
  }

  std::mutex mutex_;
  std::map<Chord, Holder> chords_;
};

HotKeyTable& HotKeys() {
  static HotKeyTable table;
  return table;
}

}  // namespace

Status RegisterHotKey(WindowHandle window, int id, std::uint32_t modifiers, std::uint32_t key) {
  if (key == 0 || key > 0xFF || (modifiers & ~(kChordModifiers | kModNoRepeat)) != 0) return kErrorInvalidParameter;
  if (!IsWindow(window)) return kErrorInvalidWindowHandle;
  // kModNoRepeat is masked off here and in PostHotKey, so a chord matches with or without it.
  return HotKeys().Register(window, id, Chord{modifiers & kChordModifiers, key});
}

Status UnregisterHotKey(WindowHandle window, int id) { return HotKeys().Unregister(window, id); }

WindowHandle PostHotKey(std::uint32_t modifiers, std::uint32_t key) {
  const Chord chord{modifiers & kChordModifiers, key};
  const std::optional<Holder> holder = HotKeys().HolderOf(chord);
  if (!holder) return 0;
  // Ctrl+Q is modifiers 0x0002 and key 0x51, giving 0x00510002; the shift binds before the or.
  const auto lparam = static_cast<LParam>(chord.modifiers | chord.key << 16);
  // A failed post counts as no holder, so PressKey goes on to send the key as ordinary keyboard
  // messages.
  return PostMessage(holder->window, kWmHotKey, static_cast<WParam>(holder->id), lparam).ok() ? holder->window : 0;
}

bool PressHotKey(std::uint32_t modifiers, std::uint32_t key) { return PostHotKey(modifiers, key) != 0; }

}  // namespace torven::platform::ui
