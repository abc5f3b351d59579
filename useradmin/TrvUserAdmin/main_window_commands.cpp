// The main window's commands that act by themselves: exit, delete, beep on
// and off, practice authentication and the About box.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "logon/common/text/format_pattern.h"
#include "platform/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_box.h"
#include "useradmin/TrvUserAdmin/about_dialog.h"
#include "useradmin/TrvUserAdmin/command_ids.h"
#include "useradmin/TrvUserAdmin/main_window.h"
#include "useradmin/utilities/event_log.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/registry_access.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;

// Practice authentication: tries, the pause after a try that did not pass,
// and the purpose its outcome is reported to the adapter with (verify).
constexpr int kPracticeTries = 3;
constexpr std::uint32_t kPracticePauseMs = 200;
constexpr com::LONG kPurposeVerify = 1;

// LOGON_MODE: finger vein with 1:1 authentication for some record, or
// without.
constexpr std::uint32_t kLogonModeWithVerification = 3;
constexpr std::uint32_t kLogonModeIdentificationOnly = 2;

// What a deletion says of one row in its entry: logon to, user name,
// registrant name, then an empty line.
std::u16string DeletedRowLine(const ListRow& row) {
  // The order here is the order in which the message's inserts are filled. The views point into
  // the row, which must stay unchanged until the line is formatted.
  const logon::PatternArgument line[] = {row.cells[kColumnDomain].view(), row.cells[kColumnAccount].view(),
                                         row.cells[kColumnPersonName].view()};
  return logon::FormatPattern(GetMessageText(kIdsAccountLine), line) + u"\n\n";
}

}  // namespace

// The same action can come from the menu bar, the context menu or a button under different ids, so
// these share a case. False leaves the message unhandled.
bool CTrvUserAdminDlg::OnCommand(std::uint32_t id) {
  switch (id) {
    case ui::kIdCancel:  // the close box and Escape
    case kCmdExit:
    case kCmdExitContext:
      OnExit();
      return true;
    case kCmdDeleteFinger:
    case kCmdDeleteFingerContext:
    case kButtonDeleteFinger:
      DeleteSelectedRecords();
      // A deletion clears the selection, so the row buttons have to be set again.
      UpdateToolbarState();
      return true;
    case kCmdBeepOn:
    case kCmdBeepOff:
      // Both ids end here; the comparison gives true for the "on" command and false for the "off"
      // one.
      SetBeep(id == kCmdBeepOn);
      return true;
    case kCmdPractice:
    case kCmdPracticeContext:
      PracticeAuthentication();
      return true;
    case kCmdVersion:
      ShowAbout();
      return true;
    default:
      return false;
  }
}

// All refusals come before the question, and the question before the file is touched, so a refused
// or declined deletion changes nothing. The list is changed only once the file has been.
void CTrvUserAdminDlg::DeleteSelectedRecords() {
  std::uint16_t records = 0;
  // The number comes from the database file and not from rows_, which holds what the last refresh
  // read.
  if (const platform::Win32Error error = TrvDbFile().CountRecords(&records); error != platform::kSuccess) {
    ReportError(error, kLogErrors, kIdsFingerDeletion);
    return;
  }
  const auto refuse = [this] {
    (void)ShowMessage(kIdsLastAdministrator, std::nullopt, ui::kMbOk | ui::kMbIconExclamation, window_);
  };
  // The only record is refused whatever its rights, and before the selection is looked at.
  if (records == 1) return refuse();
  // A command that comes while nothing is selected (the items are greyed
  // then) has nothing to delete and asks nothing.
  const std::vector<std::size_t> selected = SelectedRows();
  if (selected.empty()) return;

  const std::u16string administrator = LoadStringText(kIdsAdministrator);
  // Counts down as selected administrators are met. With two in the list and both selected, the
  // first brings the count to 1 and the second is refused; with three, the same selection passes.
  std::size_t administrators = static_cast<std::size_t>(std::count_if(
      rows_.begin(), rows_.end(), [&](const ListRow& row) { return row.cells[kColumnRights] == administrator; }));
  std::vector<std::uint32_t> ids;
  std::u16string detail;
  for (const std::size_t index : selected) {
    const ListRow& row = rows_[index];
    if (row.cells[kColumnRights] == administrator) {
      if (administrators == 1) return refuse();
      --administrators;
    }
    // Records are deleted by id, because a row's place in the list changes with sorting and says
    // nothing of its place in the file.
    ids.push_back(row.record_id);
    // The log text is gathered now, while the rows still exist; RemoveRows takes them away before
    // the entry is written.
    detail += DeletedRowLine(row);
  }
  if (ShowMessage(kIdsConfirmDelete, std::nullopt, ui::kMbYesNo | ui::kMbIconQuestion, window_) != ui::kIdYes) return;

  if (const platform::Win32Error error = TrvDbFile().DeleteRecordsById(ids); error != platform::kSuccess) {
    if ((state_.log_etc_setting & kLogDatabaseErrors) != 0) {
      (void)WriteEventLogWithCode(kEventKindWarning, kIdsFingerDeletion, error, state_.AccountSid());
    }
    return;
  }
  // Must come before UpdateLogonMode, which judges the rows that are left.
  RemoveRows(selected);
  if (const platform::Win32Error error = UpdateLogonMode(); error != platform::kSuccess) {
    // The records are already gone, so an error here does not end the method: the deletion is
    // still logged below.
    ReportError(error, kLogErrors, kIdsFingerDeletion);
  }
  if ((state_.log_man_setting & kLogFingerDeletion) != 0) {
    (void)WriteEventLog(kEventKindInformation, kIdsFingerDeletion, detail, state_.AccountSid());
  }
}

// The rows that stay are moved into a list of their own size, whatever
// the number of records. The selection goes with the deleted rows: left
// standing, it would mark the rows that moved up into their places.
void CTrvUserAdminDlg::RemoveRows(std::span<const std::size_t> doomed) {
  // Marking first lets one pass keep the order: of 5 rows with 1 and 3 doomed, rows 0, 2 and 4
  // stay. The indices must be in range and without duplicates, since the reserve below subtracts
  // their number; SelectedRows gives them so.
  std::vector<bool> deleted(rows_.size(), false);
  for (const std::size_t index : doomed) deleted[index] = true;
  std::vector<ListRow> kept;
  kept.reserve(rows_.size() - doomed.size());
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    if (!deleted[index]) kept.push_back(std::move(rows_[index]));
  }
  rows_ = std::move(kept);
  ui::ListViewItem none;
  // The mask limits the change to the selected bit, and item -1 in the message means every item of
  // the list.
  none.stateMask = ui::kLvisSelected;
  (void)ui::SendMessage(list_.Handle(), ui::kLvmSetItemState, static_cast<ui::WParam>(-1),
                        reinterpret_cast<ui::LParam>(&none));
  (void)ui::SendMessage(list_.Handle(), ui::kLvmSetItemCount, rows_.size(), 0);
  Redraw();
}

platform::Win32Error CTrvUserAdminDlg::UpdateLogonMode() const {
  const std::u16string allowed = LoadStringText(kIdsMarkYes);
  // One row with the mark is enough for mode 3. With no rows left there is none, and mode 2 is
  // written.
  const bool verification = std::any_of(rows_.begin(), rows_.end(), [&](const ListRow& row) {
    return row.cells[kColumnVerification] == allowed;
  });
  return WriteRootDWORD(u"LOGON_MODE", verification ? kLogonModeWithVerification : kLogonModeIdentificationOnly);
}

void CTrvUserAdminDlg::SetBeep(bool on) {
  // The registry is written first, so that after a failed write the check marks still show the
  // setting that was there before.
  if (const platform::Win32Error error = WriteRootDWORD(u"BEEP", on ? 1 : 0); error != platform::kSuccess) {
    ReportError(error, kLogErrors, kIdsBeepSetting);
    return;
  }
  beep_marks_ = BeepCheckMarks(on);
}

void CTrvUserAdminDlg::PracticeAuthentication() {
  const std::vector<std::size_t> selected = SelectedRows();
  if (selected.empty()) return;
  // With several rows selected only the topmost is practised, as SelectedRows goes from the top
  // down.
  const std::uint16_t record_id = rows_[selected.front()].record_id;
  com::ComPtr<CTRVDbMng> manager;
  com::HRESULT result = make_manager_(&manager);
  // A call that succeeds but gives no manager is reported as E_FAIL, so that the box does not show
  // a success code as the error.
  if (com::FAILED(result) || !manager) return ReportPracticeError(nullptr, com::FAILED(result) ? result : com::E_FAIL);
  manager->SetEvaluationEnabled(IsFilterOptionOn() ? 1 : 0);
  bool matched = false;
  // Left only by the breaks: a result other than S_OK, a match the filter did not reject, or the
  // third try. A match that was rejected counts as a miss and is tried again. The pause also
  // follows the last try, so three misses wait 600 ms in all.
  for (int tries = 1;; ++tries) {
    result = manager->VerifyRecord(record_id, &matched);
    if (result != com::S_OK || (matched && manager->GetFilterVerdict() != kVerdictRejected)) break;
    platform::clock::Sleep(kPracticePauseMs);
    if (tries == kPracticeTries) break;
  }
  // A success code other than S_OK falls through both branches and shows nothing. The manager is
  // closed only afterwards, since the reports still ask it for its verdict or its error text.
  if (result == com::S_OK) {
    ReportPracticeOutcome(*manager.get(), matched);
  } else if (com::FAILED(result)) {
    ReportPracticeError(manager.get(), result);
  }
  (void)manager->CloseAll();
}

void CTrvUserAdminDlg::ReportPracticeOutcome(CTRVDbMng& manager, bool matched) const {
  constexpr std::uint32_t kType = ui::kMbOk | ui::kMbIconInformation;
  // The same test as in the retry loop, so a try that ended the loop as passed is reported as
  // passed. In both outcomes the adapter is told before the box waits for the user.
  if (matched && manager.GetFilterVerdict() != kVerdictRejected) {
    (void)manager.CompleteVerification(kPurposeVerify, com::S_OK);
    (void)ShowMessage(kIdsPracticeSucceeded, std::nullopt, kType, window_);
    return;
  }
  (void)manager.CompleteVerification(kPurposeVerify, com::E_FAIL);
  // A finger that matched but was held back by the filter gets this extra text; a finger that did
  // not match gets the plain failure message.
  const std::optional<std::u16string> filtered =
      matched ? std::optional(LoadStringText(kIdsFilterConditionMatched)) : std::nullopt;
  (void)ShowMessage(kIdsPracticeFailed, filtered, kType, window_);
}

// The manager's error text says more than the code, when it has one.
void CTrvUserAdminDlg::ReportPracticeError(const CTRVDbMng* manager, com::HRESULT result) const {
  const SecureString text = manager != nullptr ? manager->GetErrorText() : SecureString();
  const bool logged = (state_.log_etc_setting & kLogErrors) != 0;
  // HRESULT is signed and failures are negative; the cast keeps the bits, so E_FAIL is shown and
  // logged as 0x80004005.
  const auto code = static_cast<std::uint32_t>(result);
  if (text.view().empty()) {
    (void)ShowErrorMessage(kIdsErrorOccurred, code, ui::kMbOk | ui::kMbIconExclamation, window_);
    if (logged) (void)WriteEventLogWithCode(kEventKindWarning, kIdsPracticeAuthentication, code, state_.AccountSid());
    return;
  }
  (void)ShowMessage(kIdsErrorOccurred, text.view(), ui::kMbOk | ui::kMbIconExclamation, window_);
  if (logged) (void)WriteEventLog(kEventKindWarning, kIdsPracticeAuthentication, text.view(), state_.AccountSid());
}

void CTrvUserAdminDlg::ShowAbout() const { (void)CAboutDlg().DoModal(window_); }

std::vector<std::size_t> CTrvUserAdminDlg::SelectedRows() const {
  std::vector<std::size_t> selected;
  // Each call searches after the row it is given, so starting at -1 includes row 0. With rows 1
  // and 4 selected, the answers are 1, 4 and then -1, which ends the loop.
  for (ui::LResult row = -1;;) {
    row = ui::SendMessage(list_.Handle(), ui::kLvmGetNextItem, static_cast<ui::WParam>(row), ui::kLvniSelected);
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) break;
    selected.push_back(static_cast<std::size_t>(row));
  }
  return selected;
}

}  // namespace torven::useradmin
