// The main window's menus and toolbar as a person uses them: items greyed
// and buttons indeterminate by the selection (and while their commands are
// still to come), the beep items' check marks, the list's context menu at
// the pointer, the toolbar's buttons and tips, the system menu's About item.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menus.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/ui_driver.h"
#include "tests/useradmin/app/main_window_fixture.h"
#include "useradmin/TrvUserAdmin/command_ids.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;
using fixture::OpenWindow;

constexpr int kToolsPopup = 1;
constexpr int kBeepPopup = 2;
constexpr std::uint8_t kGreyButton = ui::kTbStateEnabled | ui::kTbStateIndeterminate;

class MainWindowMenusTest : public fixture::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Store({u"Alice", u"alice", u"\\localhost\\", 0});
    Store({u"Bob", u"bob", u"\\localhost\\", 0});
    Store({u"Carol", u"carol"});
  }
  static bool Greyed(const OpenWindow& open, std::uint32_t id) {
    return (ui::MenuItemState(open.window, id) & ui::kMfGrayed) != 0;
  }
  static bool Checked(const OpenWindow& open, std::uint32_t id) {
    return (ui::MenuItemState(open.window, id) & ui::kMfChecked) != 0;
  }
  static void Close(OpenWindow& open) {
    ASSERT_TRUE(ui::PressKeysIn(open.list, 0, ui::kVkEscape).ok());
    ExitAnswering(open, false);
  }
};

// What the tools popup and the toolbar offer for 0, 1 and 2 selected rows.
// Items and buttons of commands still to come stay greyed whatever the
// selection, and a greyed item cannot be chosen.
TEST_F(MainWindowMenusTest, TheSelectionGreysItemsAndButtons) {
  struct Case {
    std::vector<int> rows;
    bool one_row;  // practice
    bool any_row;  // delete
    std::uint8_t delete_button;
  };
  const Case cases[] = {
      {{}, false, false, kGreyButton},
      {{1}, true, true, ui::kTbStateEnabled},
      {{0, 2}, false, true, ui::kTbStateEnabled},
  };
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  const ui::WindowHandle toolbar = ui::FindToolbar(open.window);
  ASSERT_NE(toolbar, 0u);
  ASSERT_NE(ui::GetMenu(open.window), 0u) << "menu 147 as the bar";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.size());
    if (!c.rows.empty()) ASSERT_TRUE(ui::SelectRows(open.list, c.rows).ok());
    ASSERT_TRUE(ui::OpenMenuBarPopup(open.window, kToolsPopup).ok());
    EXPECT_EQ(Greyed(open, kCmdPractice), !c.one_row);
    EXPECT_EQ(Greyed(open, kCmdDeleteFinger), !c.any_row);
    for (const std::uint32_t pending :
         {kCmdNewUser, kCmdAddFinger, kCmdChangeFinger, kCmdEmergencyPassword, kCmdViewLog}) {
      EXPECT_TRUE(Greyed(open, pending)) << pending;
    }
    EXPECT_EQ(ui::ChooseMenuItem(open.window, kCmdChangeFinger).error(), 5u) << "and the popup closes";

    EXPECT_EQ(ui::ToolbarButtonState(toolbar, kButtonDeleteFinger), c.delete_button);
    for (const std::uint32_t pending :
         {kButtonNewUser, kButtonAddFinger, kButtonChangeFinger, kButtonEmergencyPassword}) {
      EXPECT_EQ(ui::ToolbarButtonState(toolbar, static_cast<int>(pending)), kGreyButton) << pending;
    }
  }
  EXPECT_EQ(ui::ChooseMenuItem(open.window, kCmdNewUser).error(), 5u) << "opened from the bar";
  ASSERT_TRUE(open.thread.Settle());
  Close(open);
}

// The check marks follow the setting: on as the window opens (BEEP
// missing), off after beep off, on again after beep on.
TEST_F(MainWindowMenusTest, BeepCheckMarksFollowTheSwitch) {
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  const auto marks = [&] {
    EXPECT_TRUE(ui::OpenMenuBarPopup(open.window, kBeepPopup).ok());
    const std::pair<bool, bool> shown{Checked(open, kCmdBeepOn), Checked(open, kCmdBeepOff)};
    EXPECT_TRUE(ui::CloseMenu(open.window).ok());
    return shown;
  };
  EXPECT_EQ(marks(), std::make_pair(true, false));
  ASSERT_TRUE(ui::ChooseMenuItem(open.window, kCmdBeepOff).ok());
  EXPECT_EQ(marks(), std::make_pair(false, true));
  ASSERT_TRUE(ui::ChooseMenuItem(open.window, kCmdBeepOn).ok());
  EXPECT_EQ(marks(), std::make_pair(true, false));
  Close(open);
}

// A right click on a row opens menu 148's first popup at the pointer, and
// its delete item deletes that row; the toolbar's delete button deletes
// the selected row, and is indeterminate again once nothing is selected.
TEST_F(MainWindowMenusTest, TheContextMenuAndTheToolbarDelete) {
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  ASSERT_TRUE(ui::OpenContextMenu(open.list, 2).ok());
  const auto menus = ui::MenusOf(open.window);
  ASSERT_TRUE(menus && menus->open);
  EXPECT_EQ(menus->open->kind, ui::OpenMenuKind::kTracked);
  ui::Point cursor;
  ASSERT_TRUE(ui::GetCursorPos(cursor));
  EXPECT_EQ(menus->open->at, cursor);
  EXPECT_TRUE(Greyed(open, kCmdNewUserContext));
  ASSERT_TRUE(ui::ChooseMenuItem(open.window, kCmdDeleteFingerContext).ok());
  Answer(kIdsConfirmDelete, ui::kIdYes);
  ASSERT_TRUE(open.thread.Settle());
  EXPECT_EQ(StoredIds(), (std::vector<std::uint16_t>{0, 1}));

  const ui::WindowHandle toolbar = ui::FindToolbar(open.window);
  EXPECT_EQ(ui::PressToolbarButton(toolbar, kButtonDeleteFinger).error(), 5u) << "nothing selected";
  ASSERT_TRUE(ui::SelectRows(open.list, {0}).ok());
  ASSERT_TRUE(ui::PressToolbarButton(toolbar, kButtonDeleteFinger).ok());
  Answer(kIdsConfirmDelete, ui::kIdYes);
  ASSERT_TRUE(open.thread.Settle());
  EXPECT_EQ(StoredIds(), std::vector<std::uint16_t>{1});
  EXPECT_EQ(ui::ToolbarButtonState(toolbar, kButtonDeleteFinger), kGreyButton);
  Close(open);
}

// Each button's tip is the resource module's string of its command; the
// system menu ends with a separator and the About item (command 16).
TEST_F(MainWindowMenusTest, ToolTipsAndTheSystemMenusAboutItem) {
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  const ui::WindowHandle toolbar = ui::FindToolbar(open.window);
  for (const std::uint32_t button :
       {kButtonNewUser, kButtonAddFinger, kButtonChangeFinger, kButtonDeleteFinger, kButtonEmergencyPassword}) {
    EXPECT_EQ(ui::PointAtToolbarButton(toolbar, static_cast<int>(button)).value(), Str(button));
  }
  const auto menus = ui::MenusOf(open.window);
  ASSERT_TRUE(menus);
  ASSERT_GE(menus->system_items.size(), 2u);
  const auto& last = menus->system_items.back();
  EXPECT_EQ(last.id, kSysCmdAbout);
  EXPECT_EQ(last.text, u"バージョン情報(&A)...");
  EXPECT_NE(menus->system_items[menus->system_items.size() - 2].flags & ui::kMfSeparator, 0u);
  Close(open);
}

}  // namespace
}  // namespace torven::useradmin
