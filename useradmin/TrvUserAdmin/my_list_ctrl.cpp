/*
 * Puts its own procedure in front of a dialog's list control, stops the mouse from resizing the
 * hidden columns, and hands the other messages to the procedure it replaced.
 */
#include "useradmin/TrvUserAdmin/my_list_ctrl.h"

#include <utility>

#include "platform/ui/list_view.h"
#include "useradmin/TrvUserAdmin/list_rows.h"

namespace torven::useradmin {

namespace ui = platform::ui;

platform::Status CMyListCtrl::SubclassDlgItem(std::uint32_t id, ui::WindowHandle dialog) {
  const ui::WindowHandle control = ui::GetDlgItem(dialog, id);
  if (control == 0) return ui::kErrorInvalidWindowHandle;
  auto replaced =
      ui::SubclassWindow(control, [this](ui::WindowHandle window, std::uint32_t message, ui::WParam wparam,
                                         ui::LParam lparam) { return Procedure(window, message, wparam, lparam); });
  // A failed takeover leaves both members as they were, so Handle() does not name a control that
  // was not taken over.
  if (!replaced) return replaced.error();
  list_procedure_ = std::move(*replaced);
  window_ = control;
  return platform::kSuccess;
}

ui::LResult CMyListCtrl::Procedure(ui::WindowHandle window, std::uint32_t message, ui::WParam wparam,
                                   ui::LParam lparam) {
  // The header is a child of the list, so its notices arrive here; answering 1 to the start of a
  // drag keeps the drag from beginning.
  if (message == ui::kWmNotify && lparam != 0) {
    const auto& notice = *reinterpret_cast<const ui::NotifyHeaderControl*>(lparam);
    const bool divider = notice.hdr.code == ui::kHdnBeginTrackW || notice.hdr.code == ui::kHdnDividerDblClickW;
    if (divider && notice.iItem >= kFirstHiddenColumn && notice.iItem < kColumnCount) return 1;
  }
  return list_procedure_ ? list_procedure_(window, message, wparam, lparam) : 0;
}

}  // namespace torven::useradmin
