/*
 * Fills a list with the shutdown choices the machine allows and ends with the SAS action of the
 * chosen one. The index in the list is also the index in rows_, so both must be filled in the same
 * order. The last choice is read from the settings to preselect a row and written back on OK.
 */
#include "logon/gina/shutdown_dialog.h"

#include "logon/common/module_resources.h"
#include "logon/common/winlogon/winlogon_values.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_controls.h"

namespace torven::GINACOMMON {
namespace {

constexpr std::uint32_t kChoiceList = 2201;
constexpr std::uint32_t kDescription = 2202;

}  // namespace

std::vector<ShutdownRow> OfferedShutdownRows(bool suspend_allowed, bool hibernate_allowed) {
  std::vector<ShutdownRow> rows = {{8000, 8001, wlx::kWlxSasActionShutdownPowerOff, 2},
                                   {8002, 8003, wlx::kWlxSasActionShutdownReboot, 4}};
  if (suspend_allowed) rows.push_back({8004, 8005, wlx::kWlxSasActionShutdownSleep, 16});
  // Without standby, hibernate moves up to index 2, so a position alone does not tell the action.
  if (hibernate_allowed) rows.push_back({8008, 8009, wlx::kWlxSasActionShutdownHibernate, 64});
  return rows;
}

ShutdownDialog::ShutdownDialog(GinaContext* context, wlx::HINSTANCE instance, ui::WindowHandle owner,
                               bool suspend_allowed, bool hibernate_allowed)
    : GinaDialog(context, instance, kShutdownTemplate, u"SHUTDOWN", owner),
      suspendAllowed_(suspend_allowed),
      hibernateAllowed_(hibernate_allowed) {}

ui::LResult ShutdownDialog::OnInitDialog() {
  (void)GinaDialog::OnInitDialog();
  const ui::WindowHandle list = ui::GetDlgItem(window(), kChoiceList);
  if (list == 0) {
    // Without the list there is nothing to choose; ending as a cancel brings the user back to the
    // logon dialog.
    EndDialog(kResultCancel);
    return 1;
  }
  rows_ = OfferedShutdownRows(suspendAllowed_, hibernateAllowed_);
  const std::uint32_t current = logon::GetShutdownSetting();
  // A stored choice that is not offered now, such as 16 without standby, matches no row and leaves
  // the first one selected.
  int selected = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::u16string name = logon::LoadModuleString(rows_[i].name);
    const ui::LResult index = ui::SendMessage(list, ui::kCbAddString, 0, reinterpret_cast<ui::LParam>(name.c_str()));
    (void)ui::SendMessage(list, ui::kCbSetItemData, static_cast<ui::WParam>(index), rows_[i].action);
    if (rows_[i].stored == current) selected = static_cast<int>(i);
  }
  (void)ui::SendMessage(list, ui::kCbSetCurSel, static_cast<ui::WParam>(selected), 0);
  // Setting the selection from code sends no change notification, so the first description is
  // shown by hand.
  ShowDescriptionOf(selected);
  return 1;
}

void ShutdownDialog::OnDestroy() {
  (void)ui::SetControlImage(ui::GetDlgItem(window(), 1002), nullptr);
  GinaDialog::OnDestroy();
}

int ShutdownDialog::SelectedRow() const {
  const ui::LResult selected = ui::SendMessage(ui::GetDlgItem(window(), kChoiceList), ui::kCbGetCurSel, 0, 0);
  // The control answers -1 when nothing is selected; the upper bound protects the index into
  // rows_.
  return selected >= 0 && static_cast<std::size_t>(selected) < rows_.size() ? static_cast<int>(selected) : -1;
}

// The description is hidden while it changes, as the control would
// otherwise show the old and the new text over each other.
void ShutdownDialog::ShowDescriptionOf(int row) const {
  if (row < 0) return;
  ShowControl(kDescription, false);
  SetControlText(kDescription, logon::LoadModuleString(rows_[static_cast<std::size_t>(row)].description));
  ShowControl(kDescription, true);
}

ui::LResult ShutdownDialog::OnCommand(ui::WParam wparam, ui::LParam lparam) {
  if (ui::CommandId(wparam) == kChoiceList && ui::CommandCode(wparam) == ui::kCbnSelChange) {
    ShowDescriptionOf(SelectedRow());
    return 1;
  }
  return GinaDialog::OnCommand(wparam, lparam);
}

void ShutdownDialog::OnOK() {
  const int row = SelectedRow();
  if (row < 0) return;
  (void)logon::SetShutdownSetting(rows_[static_cast<std::size_t>(row)].stored);
  EndDialog(rows_[static_cast<std::size_t>(row)].action);
}

}  // namespace torven::GINACOMMON
