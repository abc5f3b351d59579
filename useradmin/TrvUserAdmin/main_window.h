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
// Escape, the exit command) asks first, and with the filter option on warns
// when no administrator's finger could open the program next time.
//
// The commands that need no dialog of their own come as kWmCommand
// (command_ids.h) from the menus and the toolbar, and are handled in
// main_window_commands.cpp: delete, beep on and off, practice
// authentication, and the About box (also the system commands 16 to 31).
// The menu bar (menu 147), the list's context menu, the system menu's
// About item and the toolbar are wired in main_window_menus.cpp; the items
// and buttons of commands still to come stay greyed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/userdb/trv_db_record.h"
#include "platform/result.h"
#include "platform/ui/list_view.h"
#include "platform/ui/menus.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"
#include "useradmin/TrvUserAdmin/command_enabling.h"
#include "useradmin/TrvUserAdmin/list_rows.h"
#include "useradmin/TrvUserAdmin/my_list_ctrl.h"
#include "useradmin/manager/trv_db_mng.h"
#include "useradmin/resources/useradmin_string_ids.h"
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
  // Exit by the close box, Escape or the exit command: 61961, then
  // ConfirmExit; the window closes (IDCANCEL) when both say yes.
  void OnExit();
  void OnDestroy();

  // main_window_commands.cpp. True when `id` is one of the window's commands.
  bool OnCommand(std::uint32_t id);
  // Deletes the records of the selected rows after 61963, unless that would
  // leave no administrator (61962); on success the rows go from the list
  // (the others keep their order), LOGON_MODE is written again and, under
  // bit 0x100 of LogManSetting, an entry names what was deleted. A failed
  // deletion is only logged.
  void DeleteSelectedRecords();
  // LOGON_MODE := 3 when a row allows 1:1 authentication, else 2; the
  // write's Win32 result.
  platform::Win32Error UpdateLogonMode() const;
  // BEEP := 1 or 0; on success the check marks follow.
  void SetBeep(bool on);
  // Up to three captures (200 ms apart) matched against the first selected
  // row's record; the outcome in a box. A cancelled capture shows nothing.
  void PracticeAuthentication();
  void ReportPracticeOutcome(CTRVDbMng& manager, bool matched) const;
  void ReportPracticeError(const CTRVDbMng* manager, com::HRESULT result) const;
  void ShowAbout() const;
  // main_window_menus.cpp.
  void AddAboutItem() const;
  void CreateToolbar();
  // The toolbar's row buttons for the selection now.
  void UpdateToolbarState() const;
  // Greying and check marks of a popup about to open (not the system menu's).
  void OnInitMenuPopup(platform::ui::MenuHandle popup, platform::ui::LParam where) const;
  // Menu 148's first popup at the pointer; its command comes as kWmCommand.
  void TrackContextMenu() const;
  void FillToolTip(platform::ui::NotifyToolTipDispInfo& tip) const;

  // Indices into rows_ of the selected rows, ascending.
  std::vector<std::size_t> SelectedRows() const;
  // Takes the rows at `doomed` (ascending indices) out of the list.
  void RemoveRows(std::span<const std::size_t> doomed);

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
  // Error box 61953 with `code`; a warning entry `entry` with it when
  // `log_bit` of LogEtcSetting is set.
  void ReportError(std::uint32_t code, std::uint32_t log_bit, std::uint32_t entry = kIdsErrorOccurred) const;
  void Redraw() const;

  const ProgramState& state_;
  ManagerMaker make_manager_;
  platform::ui::WindowHandle window_ = 0;
  CMyListCtrl list_;
  std::vector<ListRow> rows_;
  platform::ui::WindowHandle toolbar_ = 0;
  // What the beep items' check marks are to show: kept by the commands,
  // applied as a popup opens.
  CheckMarks beep_marks_ = BeepCheckMarks(true);
};

}  // namespace torven::useradmin
