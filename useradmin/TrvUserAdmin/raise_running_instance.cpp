#include "useradmin/TrvUserAdmin/raise_running_instance.h"

#include "platform/text.h"
#include "platform/ui/desktop.h"
#include "useradmin/TrvUserAdmin/single_instance.h"

namespace torven::useradmin {

namespace ui = platform::ui;

bool RaiseRunningInstance(ui::WindowHandle window) {
  static const std::u16string property = platform::text::Utf8ToUtf16Lossy(kSingleInstanceName);
  if (ui::GetProp(window, property) == 0) return true;
  if (ui::IsIconic(window)) (void)ui::ShowWindow(window, ui::kSwRestore);
  (void)ui::SetForegroundWindow(ui::GetLastActivePopup(window));
  return false;
}

}  // namespace torven::useradmin
