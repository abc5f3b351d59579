/*
 * Serves as the step of a window search that looks at one window: without the marker property the
 * search goes on, with it the window is restored, brought forward and the search ends.
 */
#include "useradmin/TrvUserAdmin/raise_running_instance.h"

#include "platform/ui/desktop.h"
#include "useradmin/TrvUserAdmin/single_instance.h"

namespace torven::useradmin {

namespace ui = platform::ui;

bool RaiseRunningInstance(ui::WindowHandle window) {
  if (ui::GetProp(window, kSingleInstanceProperty) == 0) return true;
  if (ui::IsIconic(window)) (void)ui::ShowWindow(window, ui::kSwRestore);
  (void)ui::SetForegroundWindow(ui::GetLastActivePopup(window));
  return false;
}

}  // namespace torven::useradmin
