// Global atoms: names (compared without regard to ASCII case) given a
// 16-bit number in 0xC000..0xFFFF, counted per add and freed at the last
// delete. Dialogs use them as hot-key identifiers.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/export.h"

namespace torven::platform::ui {

using Atom = std::uint16_t;  // 0 is none

// GlobalAddAtom: the name's atom, adding it or counting one more use; 0 for
// an empty name (last error 87) or once all numbers are taken (8).
TORVEN_PLATFORM_API Atom GlobalAddAtom(std::u16string_view name);
// GlobalFindAtom: the atom, or 0 when the name has none.
TORVEN_PLATFORM_API Atom GlobalFindAtom(std::u16string_view name);
// GlobalDeleteAtom: one use fewer; answers 0 as the system does, or the
// atom itself when there is no such atom.
TORVEN_PLATFORM_API Atom GlobalDeleteAtom(Atom atom);

}  // namespace torven::platform::ui
