// Where VeinModality's dialogs go on the screen.
#pragma once

#include "platform/ui/window.h"

namespace torven::vein {

// Centres the dialog on its owner window, or on the work area of the
// nearest monitor when it has no visible owner.
void CentreOnOwner(platform::ui::WindowHandle dialog);

}  // namespace torven::vein
