/*
 * Runs the modal main window: Procedure turns each window message into a call on this object, and
 * the handlers share rows_, which holds the text of every list cell. RefreshList reads the records
 * and FillList turns them into rows and tells the list how many there are; the list then asks for
 * text cell by cell through OnGetDispInfo. Sorting therefore only reorders rows_ and repaints.
 * OnInitDialog has to run before the rest, since it takes over the list control that the later
 * steps send messages to.
 */
#include "useradmin/TrvUserAdmin/main_window.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "common/userdb/trv_db_file.h"
#include "modalhub/VeinModality/adapter/adapter_settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_chain.h"
#include "useradmin/TrvUserAdmin/command_ids.h"
#include "useradmin/TrvUserAdmin/single_instance.h"
#include "useradmin/resources/main_window_template.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/event_log.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/registry_access.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;

// Where the list sits in the client area: its left and top edge, and what
// it leaves free across and down.
constexpr int kListLeft = 10;
constexpr int kListTop = 50;
// Both margins include the offset on the near side: 20 across with a left edge of 10 leaves 10
// free at the right, and 60 down with a top of 50 leaves 10 free below.
constexpr int kListMarginX = 20;
constexpr int kListMarginY = 60;

}  // namespace

// state_ is a reference, so the ProgramState must outlive the window.
CTrvUserAdminDlg::CTrvUserAdminDlg(const ProgramState& state, ManagerMaker make_manager)
    : state_(state), make_manager_(std::move(make_manager)) {}

ui::LResult CTrvUserAdminDlg::DoModal() {
  return ui::ChainDialogBox(kMainWindowDialog, 0, this, &CTrvUserAdminDlg::Procedure);
}

ui::LResult CTrvUserAdminDlg::Procedure(ui::WindowHandle dialog, std::uint32_t message, ui::WParam wparam,
                                        ui::LParam lparam) {
  switch (message) {
    case ui::kWmInitDialog:
      // Stored before OnInitDialog, whose steps all work on window_.
      window_ = dialog;
      OnInitDialog();
      return 1;
    case ui::kWmSize:
      OnSize(wparam, lparam);
      return 0;
    case ui::kWmNotify: {
      // Each notification structure begins with this header, so sender and code can be read before
      // the full type is known.
      const auto* header = reinterpret_cast<const ui::NotifyHeader*>(lparam);
      return header != nullptr && OnNotify(*header, lparam) ? 1 : 0;
    }
    case ui::kWmCommand:
      // Enter (IDOK) is none of the commands: it does nothing.
      return OnCommand(ui::CommandId(wparam)) ? 1 : 0;
    case ui::kWmInitMenuPopup:
      OnInitMenuPopup(static_cast<ui::MenuHandle>(wparam), lparam);
      return 0;
    case ui::kWmSysCommand:
      // The system uses the low four bits of the command for itself, so they are masked off first:
      // 16 to 31 all come out as 16.
      if ((wparam & 0xFFF0) != kSysCmdAbout) return 0;
      ShowAbout();
      return 1;
    case ui::kWmDestroy:
      OnDestroy();
      return 0;
    default:
      return 0;
  }
}

// The order matters: the list is taken over before the columns and the placement, which send to
// its handle, and the rows are read last, when the columns that show them are there.
void CTrvUserAdminDlg::OnInitDialog() {
  AddAboutItem();
  SetIcons();
  (void)list_.SubclassDlgItem(kUserListControl, window_);
  InsertColumns();
  // OnSize ignores sizes that come before the list is taken over, so the first placement is made
  // here from the present client area.
  if (const auto client = ui::GetClientRect(window_)) PlaceList(client->Width(), client->Height());
  CreateToolbar();
  beep_marks_ = BeepCheckMarks(vein::ReadBeepOn());
  (void)ui::SetProp(window_, kSingleInstanceProperty, 1);
  RefreshList();
}

// Icon 163 is shared (the resource set keeps it), so the window only
// points at it.
void CTrvUserAdminDlg::SetIcons() const {
  const ui::LParam icon = reinterpret_cast<ui::LParam>(ui::LoadChainBitmap(kMainWindowIcon).get());
  (void)ui::SendMessage(window_, ui::kWmSetIcon, ui::kIconBig, icon);
  (void)ui::SendMessage(window_, ui::kWmSetIcon, ui::kIconSmall, icon);
}

void CTrvUserAdminDlg::InsertColumns() const {
  for (int index = 0; index < kColumnCount; ++index) {
    const ListColumnSpec& spec = kListColumns[static_cast<std::size_t>(index)];
    // The column points into this string, so it has to be a named local that lives until the
    // message has been sent.
    std::u16string header = LoadStringText(spec.header);
    ui::ListViewColumn column;
    column.mask = ui::kLvcfFmt | ui::kLvcfWidth | ui::kLvcfText | ui::kLvcfSubItem;
    column.cx = spec.width;
    column.pszText = header.data();
    column.iSubItem = index;
    (void)ui::SendMessage(list_.Handle(), ui::kLvmInsertColumnW, static_cast<ui::WParam>(index),
                          reinterpret_cast<ui::LParam>(&column));
  }
}

// A client area smaller than the margins is held at zero: a width of 15 would give -5 and becomes
// 0. With kSwpNoZOrder the 0 given as the window to insert after is ignored.
void CTrvUserAdminDlg::PlaceList(int client_width, int client_height) const {
  (void)ui::SetWindowPos(list_.Handle(), 0, kListLeft, kListTop, std::max(client_width - kListMarginX, 0),
                         std::max(client_height - kListMarginY, 0), ui::kSwpNoZOrder);
}

// A size that comes before the list is there, or with the window
// minimised (no client area), leaves the list where it is.
void CTrvUserAdminDlg::OnSize(ui::WParam kind, ui::LParam size) const {
  if (list_.Handle() == 0 || kind == ui::kSizeMinimized) return;
  PlaceList(static_cast<int>(ui::SizeWidth(size)), static_cast<int>(ui::SizeHeight(size)));
}

bool CTrvUserAdminDlg::OnNotify(const ui::NotifyHeader& header, ui::LParam lparam) {
  if (header.code == ui::kTtnGetDispInfoW && toolbar_ != 0 && header.hwndFrom == toolbar_) {
    FillToolTip(*reinterpret_cast<ui::NotifyToolTipDispInfo*>(lparam));
    return true;
  }
  // Until the list is taken over its handle is 0, and a notice with no sender would compare equal
  // to it; the second test rules that out.
  if (header.hwndFrom != list_.Handle() || list_.Handle() == 0) return false;
  switch (header.code) {
    case ui::kLvnGetDispInfoW:
      OnGetDispInfo(reinterpret_cast<ui::NotifyListViewDispInfo*>(lparam)->item);
      return true;
    case ui::kLvnColumnClick:
      OnColumnClick(reinterpret_cast<const ui::NotifyListView*>(lparam)->iSubItem);
      return true;
    case ui::kNmClick:
      // A click can change how many rows are selected, and the toolbar's row buttons depend on
      // that number.
      UpdateToolbarState();
      return true;
    case ui::kNmRClick:
      TrackContextMenu();
      return true;
    default:
      return false;
  }
}

// Answers only requests for text that name an existing row and column and bring a buffer; any
// other request leaves the item as it came.
void CTrvUserAdminDlg::OnGetDispInfo(ui::ListViewItem& item) const {
  if ((item.mask & ui::kLvifText) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) return;
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= rows_.size()) return;
  if (item.iSubItem < 0 || item.iSubItem >= kColumnCount) return;
  const std::u16string_view text =
      rows_[static_cast<std::size_t>(item.iItem)].cells[static_cast<std::size_t>(item.iSubItem)].view();
  // One place is kept for the terminator: with cchTextMax 5, a text of 8 characters is cut to 4.
  const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(item.cchTextMax) - 1);
  std::copy_n(text.begin(), copied, item.pszText);
  item.pszText[copied] = u'\0';
}

void CTrvUserAdminDlg::OnColumnClick(int column) {
  if (column < 0 || column >= kColumnCount) return;
  // The rows themselves are put in order, so row indices taken before a click no longer name the
  // same records after it.
  SortRows(rows_, column, FlipSortDirection(column));
  Redraw();
}

void CTrvUserAdminDlg::OnExit() {
  if (ShowMessage(kIdsConfirmExit, std::nullopt, ui::kMbYesNo | ui::kMbIconQuestion, window_) != ui::kIdYes) return;
  if (!ConfirmExit()) return;
  (void)ui::EndDialog(window_, ui::kIdCancel);
}

// Works on the texts shown in the rows, not on the file. One row must have both the
// administrator's rights and at least one of the two marks; an empty list has no such row and so
// brings the warning.
bool CTrvUserAdminDlg::ConfirmExit() const {
  if (!IsFilterOptionOn()) return true;
  const std::u16string administrator = LoadStringText(kIdsAdministrator);
  const std::u16string usable = LoadStringText(kIdsMarkYes);
  const bool admitted = std::any_of(rows_.begin(), rows_.end(), [&](const ListRow& row) {
    return row.cells[kColumnRights] == administrator &&
           (row.cells[kColumnVerification] == usable || row.cells[kColumnIdentification] == usable);
  });
  if (admitted) return true;
  return ShowMessage(kIdsNoUsableAdministrator, std::nullopt, ui::kMbYesNo | ui::kMbIconExclamation, window_) ==
         ui::kIdYes;
}

// The rows go with the window; their strings wipe themselves.
void CTrvUserAdminDlg::OnDestroy() {
  (void)ui::RemoveProp(window_, kSingleInstanceProperty);
  rows_.clear();
  rows_.shrink_to_fit();
}

void CTrvUserAdminDlg::RefreshList() {
  (void)ui::SendMessage(list_.Handle(), ui::kLvmDeleteAllItems, 0, 0);
  // The control has been emptied first, so it has no items left to ask about while rows_ is empty.
  // When the read fails, the list stays empty.
  rows_.clear();
  std::vector<TrvDbRecord> records;
  const platform::Win32Error error = TrvDbFile().ReadRecords(records);
  if (error == platform::kErrorNotEnoughMemory) {
    ReportError(error, kLogErrors);
  } else if (error != platform::kSuccess) {
    ReportError(error, kLogDatabaseErrors);
  } else {
    FillList(records);
  }
  // Runs after a failed read too, and must stay behind FillList, which still reads the records.
  FreePersonRecords(records);
}

void CTrvUserAdminDlg::FillList(std::span<const TrvDbRecord> records) {
  // Runs parallel to records: entry i is the verdict on record i, and the sizes are equal on every
  // path.
  const std::vector<bool> usable = JudgeIdentification(records);
  rows_.clear();
  rows_.reserve(records.size());
  // The rows are complete before the count is sent, because the list may ask for their text as
  // soon as it knows of them.
  for (std::size_t i = 0; i < records.size(); ++i) rows_.push_back(MakeListRow(records[i], usable[i]));
  (void)ui::SendMessage(list_.Handle(), ui::kLvmSetItemCount, rows_.size(), 0);
  Redraw();
}

// With the filter option on, each stored template is judged by a manager's
// evaluation adapter; when there is none to be had, the option counts as
// off. Only the sensor's adapter is opened, and only then.
std::vector<bool> CTrvUserAdminDlg::JudgeIdentification(std::span<const TrvDbRecord> records) const {
  std::vector<bool> usable(records.size(), true);
  if (!IsFilterOptionOn()) return usable;
  com::ComPtr<CTRVDbMng> manager;
  if (com::FAILED(make_manager_(&manager)) || !manager) return usable;
  // When the adapter cannot be opened the loop is skipped and every entry stays true; CloseAll is
  // called either way.
  if (!com::FAILED(manager->OpenEvaluationAdapter())) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Starts as rejected, and a failed call counts as not usable as well: records judged passed,
      // rejected and failed give true, false, false.
      com::LONG verdict = kVerdictRejected;
      const com::HRESULT judged = manager->EvaluateStoredTemplate(records[i], &verdict);
      usable[i] = !com::FAILED(judged) && verdict == kVerdictPassed;
    }
  }
  (void)manager->CloseAll();
  return usable;
}

// The box is shown whatever the settings; only the log entry depends on `log_bit`. `entry` chooses
// the log text and does not change the box.
void CTrvUserAdminDlg::ReportError(std::uint32_t code, std::uint32_t log_bit, std::uint32_t entry) const {
  (void)ShowErrorMessage(kIdsErrorOccurred, code, ui::kMbOk | ui::kMbIconExclamation, window_);
  if ((state_.log_etc_setting & log_bit) != 0) {
    (void)WriteEventLogWithCode(kEventKindWarning, entry, code, state_.AccountSid());
  }
}

void CTrvUserAdminDlg::Redraw() const {
  // The message takes the last index, inclusive: 5 rows give 4. The size is made signed before the
  // subtraction, so that an empty list gives -1, raised to 0, and not a huge number.
  const ui::LParam last = std::max<ui::LParam>(static_cast<ui::LParam>(rows_.size()) - 1, 0);
  (void)ui::SendMessage(list_.Handle(), ui::kLvmRedrawItems, 0, last);
}

}  // namespace torven::useradmin
