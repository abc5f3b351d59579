// The main window's dialog in TrvUserAdminJPN: dialog 137, a resizable
// window holding the list of enrolled fingers (control 1066).
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"

namespace torven::useradmin {

inline constexpr std::uint32_t kMainWindowDialog = 137;
inline constexpr std::uint32_t kUserListControl = 1066;
// The window's large and small icon: the program's own resource, not the
// resource module's; the window asks the resource chain for it by id.
inline constexpr std::uint32_t kMainWindowIcon = 163;

platform::ui::DialogTemplate MainWindowTemplate();

}  // namespace torven::useradmin
