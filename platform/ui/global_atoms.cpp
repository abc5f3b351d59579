// The process's atom table.
#include "platform/ui/global_atoms.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/last_error.h"
#include "platform/text.h"

namespace torven::platform::ui {
namespace {

constexpr Atom kFirstAtom = 0xC000;

struct Entry {
  std::u16string name;
  int uses = 0;
};

// Maps each number in use to its name and use count; an entry exists only while its count is at
// least 1.
class AtomTable {
 public:
  static AtomTable& Get() {
    static AtomTable table;
    return table;
  }

  Atom Add(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    // FindLocked, not Find: mutex_ is already held and is not recursive. A name found here keeps
    // the spelling it was first added with.
    if (const Atom found = FindLocked(name)) {
      ++atoms_[found].uses;
      return found;
    }
    // Takes the lowest free number, so a deleted atom's number can be given out again. The counter
    // is wider than Atom because 16 bits would wrap from 0xFFFF to 0 and never end the loop.
    for (unsigned number = kFirstAtom; number <= 0xFFFF; ++number) {
      const Atom atom = static_cast<Atom>(number);
      if (atoms_.count(atom) != 0) continue;
      atoms_[atom] = Entry{std::u16string(name), 1};
      return atom;
    }
    return 0;
  }

  Atom Find(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    return FindLocked(name);
  }

  bool Delete(Atom atom) {
    std::lock_guard lock(mutex_);
    const auto found = atoms_.find(atom);
    if (found == atoms_.end()) return false;
    if (--found->second.uses == 0) atoms_.erase(found);
    return true;
  }

 private:
  // The caller holds mutex_. The map is keyed by number, so a name needs a scan.
  Atom FindLocked(std::u16string_view name) const {
    for (const auto& [atom, entry] : atoms_) {
      if (text::EqualsIgnoringAsciiCase(entry.name, name)) return atom;
    }
    return 0;
  }

  std::mutex mutex_;
  std::map<Atom, Entry> atoms_;
};

}  // namespace

Atom GlobalAddAtom(std::u16string_view name) {
  if (name.empty()) {
    SetLastWin32Error(kErrorInvalidParameter);
    return 0;
  }
  const Atom atom = AtomTable::Get().Add(name);
  if (atom == 0) SetLastWin32Error(kErrorNotEnoughMemory);
  return atom;
}

Atom GlobalFindAtom(std::u16string_view name) { return name.empty() ? 0 : AtomTable::Get().Find(name); }

// The table's answer is turned round: 0 means success here.
Atom GlobalDeleteAtom(Atom atom) { return AtomTable::Get().Delete(atom) ? 0 : atom; }

}  // namespace torven::platform::ui
