#include "useradmin/resources/main_window_template.h"

#include "platform/ui/dialog.h"
#include "platform/ui/list_view.h"
#include "platform/ui/text_metrics.h"
#include "useradmin/resources/main_window_menus.h"

namespace torven::useradmin {

using namespace platform::ui;

// The list's place here is where the window puts it again when it opens.
DialogTemplate MainWindowTemplate() {
  constexpr DialogFont kFont = kMsUiGothic9;
  constexpr std::uint32_t kList =
      kWsVisible | kWsTabStop | kLvsReport | kLvsOwnerData | kLvsShowSelAlways;  // several rows may be selected
  return {kMainWindowDialog,
          u"ユーザー管理",
          kWsPopup | kWsCaption | kWsSysMenu | kWsThickFrame | kWsVisible,
          0,
          DialogWindowRect(346, 203, kFont),
          {{std::u16string(kListViewClass), u"", kUserListControl, kList, DialogUnitsRect(7, 33, 332, 163, kFont), 0}},
          kMainWindowMenu};
}

}  // namespace torven::useradmin
