// How a second copy of the program in the same logon session hands the
// focus to the first: it finds the first copy's main window among the
// session's top-level windows by its property and brings it to the front.
#pragma once

#include "platform/ui/window.h"

namespace torven::useradmin {

// EnumWindows' visitor: for a window that carries the property
// "TRVCFG_EXE_PROPERTY_LIST", restores it when minimised, brings its last
// active pop-up to the front and stops (false); true (go on) otherwise.
bool RaiseRunningInstance(platform::ui::WindowHandle window);

}  // namespace torven::useradmin
