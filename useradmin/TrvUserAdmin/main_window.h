// CTrvUserAdminDlg: the administration program's main window (dialog 137),
// a resizable modal window owned by no window, listing every record of the
// user database, one row per enrolled finger.
//
// The list (CMyListCtrl, owner data) asks the window for each cell's text
// as it shows it; the rows are rebuilt from the database file by
// RefreshList. A click on a column header sorts the rows by that column;
// the directions are the process's (list_rows.h), and the next refresh
// shows the file's order again.
//
// While it exists the window carries the property "TRVCFG_EXE_PROPERTY_LIST"
// (1), by which a second copy of the program finds it. Exit (the close box,
// Escape) asks first, and with the filter option on warns when no
// administrator's finger could open the program next time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/userdb/trv_db_record.h"
#include "platform/ui/list_view.h"
#include "platform/ui/window.h"
#include "useradmin/TrvUserAdmin/list_rows.h"
#include "useradmin/TrvUserAdmin/my_list_ctrl.h"
#include "useradmin/manager/trv_db_mng.h"
#include "useradmin/utilities/program_state.h"

namespace torven::useradmin {

class CTrvUserAdminDlg {
 public:
  // `make_manager` makes the manager that judges stored templates when the
  // list is filled with the filter option on.
  CTrvUserAdminDlg(const ProgramState& state, ManagerMaker make_manager = &CTRVDbMng::Create);
  CTrvUserAdminDlg(const CTrvUserAdminDlg&) = delete;
  CTrvUserAdminDlg& operator=(const CTrvUserAdminDlg&) = delete;

  // Modal, owned by no window; returns when the window has closed (IDOK /
  // IDCANCEL), -1 when it could not be made.
  platform::ui::LResult DoModal();

 private:
  platform::ui::LResult Procedure(platform::ui::WindowHandle dialog, std::uint32_t message, platform::ui::WParam wparam,
                                  platform::ui::LParam lparam);
  void OnInitDialog();
  void SetIcons() const;
  void InsertColumns() const;
  void PlaceList(int client_width, int client_height) const;
  void OnSize(platform::ui::WParam kind, platform::ui::LParam size) const;
  bool OnNotify(const platform::ui::NotifyHeader& header, platform::ui::LParam lparam);
  void OnGetDispInfo(platform::ui::ListViewItem& item) const;
  void OnColumnClick(int column);
  // Exit by the close box or Escape: 61961, then ConfirmExit; the window
  // closes (IDCANCEL) when both say yes.
  void OnExit();
  void OnDestroy();

  // Rows from the database file, in its order; errors are shown and logged.
  void RefreshList();
  void FillList(std::span<const TrvDbRecord> records);
  // Column 6 of each record: whether its stored template is usable for
  // identification (all of them with the filter option off, or when the
  // templates cannot be judged).
  std::vector<bool> JudgeIdentification(std::span<const TrvDbRecord> records) const;
  // True when the window may close: the filter option is off, an
  // administrator's row shows "○" for 1:1 or 1:N, or the person chose to
  // exit anyway (61989).
  bool ConfirmExit() const;
  void ReportError(std::uint32_t code, std::uint32_t log_bit) const;
  void Redraw() const;

  const ProgramState& state_;
  ManagerMaker make_manager_;
  platform::ui::WindowHandle window_ = 0;
  CMyListCtrl list_;
  std::vector<ListRow> rows_;
};

}  // namespace torven::useradmin
