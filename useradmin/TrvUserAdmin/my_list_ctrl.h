// CMyListCtrl: the main window's list (control 1066), taken over from the
// dialog that made it. It keeps the hidden columns hidden: a drag of their
// divider (HDN_BEGINTRACKW) or a double click on it (HDN_DIVIDERDBLCLICKW)
// is refused for columns 8 to 11; everything else goes on to the list.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "platform/ui/window.h"

namespace torven::useradmin {

class CMyListCtrl {
 public:
  CMyListCtrl() = default;
  CMyListCtrl(const CMyListCtrl&) = delete;
  CMyListCtrl& operator=(const CMyListCtrl&) = delete;

  // Takes over control `id` of `dialog` (SubclassDlgItem), on the dialog's
  // thread; 1400 when the dialog has no such control. The object must
  // outlive the control.
  platform::Status SubclassDlgItem(std::uint32_t id, platform::ui::WindowHandle dialog);

  platform::ui::WindowHandle Handle() const { return window_; }

 private:
  platform::ui::LResult Procedure(platform::ui::WindowHandle window, std::uint32_t message, platform::ui::WParam wparam,
                                  platform::ui::LParam lparam);

  platform::ui::WindowHandle window_ = 0;
  platform::ui::WindowProcedure list_procedure_;
};

}  // namespace torven::useradmin
