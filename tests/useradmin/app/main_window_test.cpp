// The main window (dialog 137) over a real user database, driven as a
// person would: its list and what its cells show, the window property and
// icon, the layout, the hidden columns, sorting, the filter option's
// judgement (through a manager whose evaluation adapter is scripted), the
// exit questions, and what a database that cannot be read shows and logs.
#include "useradmin/TrvUserAdmin/main_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/resource_chain.h"
#include "tests/useradmin/app/main_window_fixture.h"
#include "useradmin/resources/main_window_template.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;
using fixture::kFilterKey;
using fixture::kProperty;
using fixture::MainWindowTest;
using fixture::OpenWindow;

// Every record is a row in the file's order, the hidden columns included,
// and the password column is empty though each record holds one. The
// window has its property and icon while it is there, and lays the list
// out again on each new size but a minimised one.
TEST_F(MainWindowTest, TheListShowsEveryRecordAndFollowsTheWindowsSize) {
  static const ui::ResourceSet program({.bitmaps = {{kMainWindowIcon, [] { return ui::Bitmap(32, 32, 1); }}}});
  ui::SetProgramResources(&program);
  Store({u"Alice", u"alice", u"\\localhost\\", 0, 1});
  Store({u"Bob", u"bob", u"corp.example.com", 1, 0});
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  ASSERT_NE(open.list, 0u);

  const auto list = ui::ListViewOf(open.list);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->columns.size(), 12u);
  const int widths[] = {110, 90, 110, 52, 95, 52, 52, 110, 0, 0, 0, 0};
  for (std::size_t column = 0; column < 12; ++column) {
    EXPECT_EQ(list->columns[column].text, Str(kIdsColumnRegistrantName + static_cast<std::uint32_t>(column)));
    EXPECT_EQ(list->columns[column].width, widths[column]) << column;
  }
  const std::u16string finger = Str(kIdsFingerNames[2]);
  const std::vector<std::u16string> alice = {
      u"Alice", u"alice", Str(kIdsThisComputerSuffix), Str(kIdsAdministrator), finger, u"○", u"○", u"", u"0", u"",
      u"0",     u"3"};
  const std::vector<std::u16string> bob = {
      u"Bob", u"bob", u"corp.example.com", Str(kIdsGeneralUser), finger, u"×", u"○", u"", u"1", u"", u"1", u"3"};
  ASSERT_EQ(list->item_count, 2);
  for (int column = 0; column < 12; ++column) {
    EXPECT_EQ(Cell(open.list, 0, column), alice[column]) << column;
    EXPECT_EQ(Cell(open.list, 1, column), bob[column]) << column;
  }
  EXPECT_EQ(managers_made_, 0) << "the filter option is off";

  EXPECT_EQ(ui::GetProp(open.window, kProperty), 1u);
  const auto icon = reinterpret_cast<ui::LResult>(ui::LoadChainBitmap(kMainWindowIcon).get());
  EXPECT_NE(icon, 0);
  EXPECT_EQ(ui::SendMessage(open.window, ui::kWmGetIcon, ui::kIconBig, 0), icon);
  EXPECT_EQ(ui::SendMessage(open.window, ui::kWmGetIcon, ui::kIconSmall, 0), icon);
  EXPECT_NE(ui::GetWindowInfo(open.window)->style & ui::kWsThickFrame, 0u);

  const auto placed = [&] {
    const ui::Rect client = *ui::GetClientRect(open.window);
    return ui::Rect{10, 50, client.right - 10, client.bottom - 10};
  };
  EXPECT_EQ(ui::GetWindowInfo(open.list)->rect, placed());
  ASSERT_TRUE(ui::SetWindowPos(open.window, 0, 0, 0, 900, 500, ui::kSwpNoMove | ui::kSwpNoZOrder).ok());
  const ui::Rect resized = placed();
  EXPECT_EQ(resized.Width(), 900 - 20);
  EXPECT_EQ(ui::GetWindowInfo(open.list)->rect, resized);
  ASSERT_TRUE(ui::ShowWindow(open.window, ui::kSwMinimize).ok());
  ASSERT_TRUE(ui::ShowWindow(open.window, ui::kSwRestore).ok());
  EXPECT_EQ(ui::GetWindowInfo(open.list)->rect, resized);

  ASSERT_TRUE(ui::PostMessage(open.window, ui::kWmClose, 0, 0).ok());
  ExitAnswering(open, false);
}

// Columns 8 to 11 cannot be widened, by drag or double click; the others can.
TEST_F(MainWindowTest, HiddenColumnsStayHidden) {
  Store({u"Alice", u"alice"});
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  for (const int hidden : {8, 9, 10, 11}) {
    EXPECT_EQ(ui::DragDivider(open.list, hidden, 80).error(), platform::kErrorAccessDenied) << hidden;
    EXPECT_EQ(ui::DoubleClickDivider(open.list, hidden).error(), platform::kErrorAccessDenied) << hidden;
    EXPECT_EQ(ui::SendMessage(open.list, ui::kLvmGetColumnWidth, static_cast<ui::WParam>(hidden), 0), 0);
  }
  ASSERT_TRUE(ui::DragDivider(open.list, 7, 80).ok());
  EXPECT_EQ(ui::SendMessage(open.list, ui::kLvmGetColumnWidth, 7, 0), 80);
  ASSERT_TRUE(ui::DoubleClickDivider(open.list, 0).ok());
  ASSERT_TRUE(ui::PressKeysIn(open.list, 0, ui::kVkEscape).ok());
  ExitAnswering(open, false);
}

// A column's first click sorts descending, the next ascending; rows move
// whole. The directions outlive the window (the process's), while a new
// window shows the file's order again. No other test clicks a header.
TEST_F(MainWindowTest, HeaderClicksSortAndARefreshShowsTheFilesOrder) {
  Store({u"Bob", u"b"});
  Store({u"Carol", u"c"});
  Store({u"Alice", u"a"});
  {
    CTrvUserAdminDlg dialog(state_, Maker());
    OpenWindow open(dialog);
    open.Find();
    ASSERT_TRUE(ui::ClickHeader(open.list, 0).ok());
    EXPECT_EQ(Column(open.list, 0), (std::vector<std::u16string>{u"Carol", u"Bob", u"Alice"}));
    EXPECT_EQ(Column(open.list, 8), (std::vector<std::u16string>{u"1", u"0", u"2"}));
    ASSERT_TRUE(ui::ClickHeader(open.list, 0).ok());
    EXPECT_EQ(Column(open.list, 0), (std::vector<std::u16string>{u"Alice", u"Bob", u"Carol"}));
    EXPECT_EQ(ui::ListViewOf(open.list)->shown.at(0).at(0), u"Alice") << "what the list shows is redrawn";
    ASSERT_TRUE(ui::ClickHeader(open.list, 1).ok());
    EXPECT_EQ(Column(open.list, 1), (std::vector<std::u16string>{u"c", u"b", u"a"}));
    ASSERT_TRUE(ui::PressKeysIn(open.list, 0, ui::kVkEscape).ok());
    ExitAnswering(open, false);
  }
  CTrvUserAdminDlg again(state_, Maker());
  OpenWindow open(again);
  open.Find();
  EXPECT_EQ(Column(open.list, 0), (std::vector<std::u16string>{u"Bob", u"Carol", u"Alice"}));
  ASSERT_TRUE(ui::ClickHeader(open.list, 1).ok());
  EXPECT_EQ(Column(open.list, 1), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  ASSERT_TRUE(ui::PressKeysIn(open.list, 0, ui::kVkEscape).ok());
  ExitAnswering(open, false);
}

// With the filter option off no template is judged and column 6 shows "○"
// whatever the sensor would say; exit asks only 61961, even without any
// administrator. No keeps the window.
TEST_F(MainWindowTest, FilterOffMarksEveryRowUsableAndExitAsksOnlyOnce) {
  own_double_->clearness = 1;
  Store({u"Bob", u"bob", u"\\localhost\\", 1, 0});
  for (const std::optional<std::uint32_t> enable : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(2)}) {
    if (enable) SetDword(kFilterKey, u"Enable", *enable);
    CTrvUserAdminDlg dialog(state_, Maker());
    OpenWindow open(dialog);
    open.Find();
    EXPECT_EQ(Column(open.list, 6), std::vector<std::u16string>{u"○"});
    EXPECT_EQ(managers_made_, 0);
    EXPECT_EQ(own_double_->evaluations, 0);
    ASSERT_TRUE(ui::PostMessage(open.window, ui::kWmClose, 0, 0).ok());
    Answer(kIdsConfirmExit, ui::kIdNo);
    EXPECT_TRUE(open.thread.Settle()) << "No keeps the window";
    ASSERT_TRUE(ui::PressKeysIn(open.list, 0, ui::kVkEscape).ok());
    ExitAnswering(open, false);
  }
}

// With the filter option on every stored template is judged: a warning (or
// worse) makes column 6 "×". Exit then wants an administrator's row with
// "○" in column 5 or 6 (a general user's does not count), else asks 61989,
// whose No keeps the window.
TEST_F(MainWindowTest, FilterOnJudgesTemplatesAndWarnsWithoutAUsableAdministrator) {
  SetDword(kFilterKey, u"Enable", 1);
  own_double_->clearness = 1;
  Store({u"Alice", u"alice", u"\\localhost\\", 0, 0});
  Store({u"Bob", u"bob", u"\\localhost\\", 1, 1});
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  EXPECT_EQ(Column(open.list, 5), (std::vector<std::u16string>{u"×", u"○"}));
  EXPECT_EQ(Column(open.list, 6), (std::vector<std::u16string>{u"×", u"×"}));
  EXPECT_EQ(own_double_->evaluations, 2);
  EXPECT_EQ(own_double_->opens, 1);
  EXPECT_EQ(own_double_->closes, 1);
  ASSERT_TRUE(ui::PressKeysIn(open.list, 0, ui::kVkEscape).ok());
  Answer(kIdsConfirmExit, ui::kIdYes);
  Answer(kIdsNoUsableAdministrator, ui::kIdNo);
  EXPECT_TRUE(open.thread.Settle()) << "No keeps the window";
  ASSERT_TRUE(ui::PostMessage(open.window, ui::kWmClose, 0, 0).ok());
  ExitAnswering(open, true);
}

// An administrator can come back in by 1:1 ("○" in column 5) or by 1:N (a
// template judged usable, or none judged when the adapter cannot open):
// exit asks nothing more.
TEST_F(MainWindowTest, FilterOnLetsAnAdministratorWithAUsableFingerExit) {
  SetDword(kFilterKey, u"Enable", 1);
  struct Case {
    const char* name;
    std::uint16_t verify;
    com::LONG clearness;
    com::HRESULT open;
    const char16_t* one_to_n;
  };
  const Case cases[] = {
      {"1:1 allowed", 1, 0, com::S_OK, u"×"},
      {"template usable", 0, 2, com::S_OK, u"○"},
      {"no evaluation adapter", 0, 0, com::E_FAIL, u"○"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDatabase();
    Store({u"Alice", u"alice", u"\\localhost\\", 0, c.verify});
    own_double_->clearness = c.clearness;
    own_double_->open_result = c.open;
    CTrvUserAdminDlg dialog(state_, Maker());
    OpenWindow open(dialog);
    open.Find();
    EXPECT_EQ(Column(open.list, 6), std::vector<std::u16string>{c.one_to_n});
    ASSERT_TRUE(ui::PressKeysIn(open.list, 0, ui::kVkEscape).ok());
    ExitAnswering(open, false);
  }
}

// A database that cannot be read: error box 61953 with its code, a warning
// entry under bit 0 of LogEtcSetting only, and an empty list.
TEST_F(MainWindowTest, AnUnreadableDatabaseIsToldAndLoggedUnderItsSwitch) {
  torven::testing::WriteBytes(database_->main_file(), std::vector<std::uint8_t>(64, 0x5A));
  std::vector<TrvDbRecord> records;
  const platform::Win32Error code = TrvDbFile().ReadRecords(records);
  ASSERT_NE(code, 0u);
  for (const std::uint32_t log_etc : {0x1u, 0x2u}) {
    SCOPED_TRACE(log_etc);
    state_.log_etc_setting = log_etc;
    const std::size_t entries_before = fixture::Entries().size();
    CTrvUserAdminDlg dialog(state_, Maker());
    OpenWindow open(dialog);
    EXPECT_EQ(fixture::CloseBox(kIdsErrorOccurred), Str(kIdsErrorOccurred) + u"\n\n" + fixture::Coded(code) + u"\n");
    open.Find();
    EXPECT_EQ(ui::SendMessage(open.list, ui::kLvmGetItemCount, 0, 0), 0);
    const auto entries = fixture::Entries();
    if (log_etc == 0x1) {
      ASSERT_EQ(entries.size(), entries_before + 1);
      EXPECT_EQ(entries.back().type, platform::EventType::kWarning);
      EXPECT_EQ(entries.back().text, Str(kIdsErrorOccurred) + u"\n\n" + fixture::Coded(code));
    } else {
      EXPECT_EQ(entries.size(), entries_before);
    }
    ASSERT_TRUE(ui::PressKeysIn(open.list, 0, ui::kVkEscape).ok());
    ExitAnswering(open, false);
  }
}

}  // namespace
}  // namespace torven::useradmin
