// Menus and the toolbar of a dialog running on its own thread, used from
// the test's thread as a person would: popups of the bar, the system menu
// and a context menu opened and chosen from, greyed items refused, toolbar
// buttons pressed and their tips read.
#include <gtest/gtest.h>

#include "platform/ui/desktop.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/ui_driver.h"
#include "tests/platform/ui/test_menus.h"

namespace torven::platform::ui {
namespace {

using menu_fixture::HeardMessage;
using menu_fixture::MenuOwner;

// Works the menus and toolbar of a dialog that runs on thread_, from the test's own thread, and
// checks the messages its owner received. SetUp waits for the window and then empties the owner's
// record, so a test sees only what it caused itself. Driver calls carry out the steps, Open shows
// which popup is up, and owner_.Heard gives the messages in order. TearDown ends the dialog with
// Cancel and takes its result, so a test must leave the dialog able to handle that command.
class MenuDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = thread_.WaitForWindow();
    ASSERT_NE(dialog_, 0u);
    owner_.Forget();
  }

  void TearDown() override {
    (void)PostMessage(dialog_, kWmCommand, MakeCommandWParam(kIdCancel, 0), 0);
    // Posting does not wait for the dialog, so its end is seen through the result of the thread.
    EXPECT_EQ(thread_.Result(), kIdCancel);
  }

  // The record is dereferenced unchecked, so the dialog must still exist when this is called.
  std::optional<OpenMenu> Open() { return MenusOf(dialog_)->open; }

  MenuOwner owner_;
  // The thread runs owner_.Show(), so it is declared after owner_: members are built in order and
  // destroyed in reverse, and the owner is there before and after the thread.
  DialogThread thread_{[this] { return owner_.Show(); }};
  WindowHandle dialog_ = 0;
};

// Builds the message expected when a popup is about to open; `system` sets the system menu apart
// from a popup of the bar.
HeardMessage InitPopup(MenuHandle popup, int index, bool system) {
  return {kWmInitMenuPopup, popup, MakeInitMenuPopupLParam(index, system)};
}

// `from` stays 0 for a choice from a menu and holds the toolbar's handle for a button.
HeardMessage Command(std::uint32_t id, LParam from = 0) { return {kWmCommand, MakeCommandWParam(id, 0), from}; }

TEST_F(MenuDriveTest, ChoosingFromTheBarAnnouncesThePopupThenSendsTheCommand) {
  const MenuHandle bar = GetMenu(dialog_);
  struct Case {
    std::uint32_t item;
    int popup;
  };
  // One item from each of the three popups, with the popup's position in the bar.
  for (const Case& c : {Case{menu_fixture::kExitItem, 0}, Case{menu_fixture::kBeepOff, 1}, Case{menu_fixture::kAboutItem, 2}}) {
    owner_.Forget();
    ASSERT_TRUE(ChooseMenuItem(dialog_, c.item)) << c.item;
    // The whole record is compared, so a second announcement or a command ahead of the popup would
    // fail the test.
    EXPECT_EQ(owner_.Heard(), (std::vector{InitPopup(GetSubMenu(bar, c.popup), c.popup, false), Command(c.item)}))
        << c.item;
    EXPECT_FALSE(Open()) << "the popup closes with the choice";
  }
}

TEST_F(MenuDriveTest, GreyedItemCannotBeChosen) {
  EXPECT_EQ(ChooseMenuItem(dialog_, menu_fixture::kDeleteItem).error(), kErrorAccessDenied) << "greyed by the template";
  // Exit is greyed by the owner while the popup opens, so a state read before opening would be out
  // of date.
  owner_.GreyExit(true);
  EXPECT_EQ(ChooseMenuItem(dialog_, menu_fixture::kExitItem).error(), kErrorAccessDenied) << "greyed as the popup opened";
  EXPECT_EQ(MenuItemState(dialog_, menu_fixture::kExitItem), kMfGrayed);
  EXPECT_EQ(ChooseMenuItem(dialog_, 999).error(), kErrorNotFound);
  // A refused choice may still have opened its popup, so announcements are allowed here and only
  // commands are ruled out.
  for (const HeardMessage& heard : owner_.Heard()) EXPECT_EQ(heard.message, kWmInitMenuPopup) << "no command came";
  EXPECT_FALSE(Open());
  // The owner's thread refuses the choice itself too, whatever a reader saw.
  ASSERT_TRUE(OpenMenuBarPopup(dialog_, 0));
  // Sends the choice straight to the dialog, past the checks in ChooseMenuItem; 0 means it was
  // refused.
  EXPECT_EQ(SendMessage(dialog_, MenuChooseMessage(), menu_fixture::kExitItem, 0), 0);
  EXPECT_TRUE(Open()) << "a greyed item leaves the popup open";
  ASSERT_TRUE(CloseMenu(dialog_));
}

TEST_F(MenuDriveTest, AnOpenPopupWaitsForThePersonUntilChosenOrClosed) {
  // This is just the start of the title. The title is matched without its ampersand, as the next
  // line shows.
  EXPECT_EQ(OpenMenuBarPopup(dialog_, u"ビープ").error(), kErrorNotFound) << "the whole title, as shown";
  ASSERT_TRUE(OpenMenuBarPopup(dialog_, u"ビープ音(B)"));
  const std::optional<OpenMenu> open = Open();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->kind, OpenMenuKind::kBar);
  EXPECT_EQ(open->index, 1);
  ASSERT_EQ(open->items.size(), 2u);
  EXPECT_EQ(open->items[0].flags, kMfChecked);
  const Rect window = *GetWindowRect(dialog_);
  // The popup hangs directly below the bar, in screen coordinates: the window's top, then the
  // caption, then the bar's own strip.
  EXPECT_EQ(open->at.y, window.top + kCaptionHeight + kMenuBarHeight);
  EXPECT_GT(open->at.x, window.left) << "under its title, right of the first";
  EXPECT_EQ(OpenMenuBarPopup(dialog_, 0).error(), kErrorAccessDenied) << "one popup at a time";
  ASSERT_TRUE(CloseMenu(dialog_));
  EXPECT_FALSE(Open());
  EXPECT_EQ(CloseMenu(dialog_).error(), kErrorNotFound);

  ASSERT_TRUE(OpenMenuBarPopup(dialog_, 2));
  ASSERT_TRUE(PressKeysIn(dialog_, 0, kVkEscape));
  EXPECT_FALSE(Open()) << "Escape closes it";
  ASSERT_TRUE(OpenMenuBarPopup(dialog_, 1));
  ASSERT_TRUE(ChooseMenuItem(dialog_, menu_fixture::kBeepOn));
  const std::vector<HeardMessage> heard = owner_.Heard();
  ASSERT_FALSE(heard.empty());
  // The popups opened earlier are in the record too, so only the last message is compared.
  EXPECT_EQ(heard.back(), Command(menu_fixture::kBeepOn)) << "only the choice gave a command";
  EXPECT_EQ(OpenMenuBarPopup(dialog_, 3).error(), kErrorNotFound);
  // The return value is the state before the change, so enabled is expected although the title is
  // greyed by this call.
  EXPECT_EQ(EnableMenuItem(GetMenu(dialog_), 2, kMfByPosition | kMfGrayed), kMfEnabled);
  EXPECT_EQ(OpenMenuBarPopup(dialog_, 2).error(), kErrorAccessDenied) << "a greyed title";
  // The item itself is not greyed, but its popup cannot be opened, so it is out of reach.
  EXPECT_EQ(ChooseMenuItem(dialog_, menu_fixture::kAboutItem).error(), kErrorAccessDenied);
  EXPECT_FALSE(Open());
}

TEST_F(MenuDriveTest, SystemMenuItemsComeAsSystemCommands) {
  ASSERT_TRUE(ChooseMenuItem(dialog_, menu_fixture::kAboutSystemItem));
  // A system command carries the bare item id in wParam, and its popup is announced with the
  // system flag set.
  EXPECT_EQ(owner_.Heard(), (std::vector{InitPopup(MenusOf(dialog_)->system, 0, true),
                                         HeardMessage{kWmSysCommand, menu_fixture::kAboutSystemItem, 0}}));
}

TEST_F(MenuDriveTest, RightClickTracksTheContextMenuAtItsPoint) {
  const WindowHandle list = FindControl(dialog_, menu_fixture::kMenuList);
  ASSERT_TRUE(OpenContextMenu(list, 1));
  const std::optional<OpenMenu> open = Open();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->kind, OpenMenuKind::kTracked);
  // The middle of row 1 in client coordinates: past the header, past the whole of row 0, and half
  // a row further.
  Point row_one{4, kListViewHeaderHeight + kListViewRowHeight + kListViewRowHeight / 2};
  // The point is converted in place, so from here on row_one holds screen coordinates.
  ASSERT_TRUE(ClientToScreen(list, row_one));
  EXPECT_EQ(open->at, row_one) << "at the pointer, where the row was clicked";
  EXPECT_EQ(ListViewOf(list)->selected, std::vector{1}) << "the row clicked is selected first";
  ASSERT_TRUE(ChooseMenuItem(dialog_, menu_fixture::kChangeItem));
  EXPECT_EQ(owner_.Tracked(), menu_fixture::kChangeItem) << "TrackPopupMenu gave the choice back";
  // The popup's handle comes from the snapshot taken while it was open.
  EXPECT_EQ(owner_.Heard(), (std::vector{InitPopup(open->menu, 0, false)})) << "and posted no command";

  ASSERT_TRUE(OpenContextMenu(list, 2));
  ASSERT_TRUE(CloseMenu(dialog_));
  EXPECT_EQ(owner_.Tracked(), 0u) << "closed without a choice";
  EXPECT_EQ(OpenContextMenu(list, 3).error(), kErrorAccessDenied) << "no such row";
  EXPECT_FALSE(Open());
}

TEST_F(MenuDriveTest, ToolbarButtonsClickWhenEnabledAndTellTheirTips) {
  const WindowHandle toolbar = FindToolbar(dialog_);
  ASSERT_NE(toolbar, 0u);
  EXPECT_EQ(GetWindowRect(toolbar)->Width(), GetClientRect(dialog_)->Width()) << "along the top";
  EXPECT_EQ(ToolbarButtonState(toolbar, menu_fixture::kChangeItem), kTbStateEnabled | kTbStateIndeterminate);
  // The button is enabled but also indeterminate, and that alone is enough to refuse the press.
  EXPECT_EQ(PressToolbarButton(toolbar, menu_fixture::kChangeItem).error(), kErrorAccessDenied);
  EXPECT_EQ(PressToolbarButton(toolbar, 999).error(), kErrorNotFound);
  EXPECT_TRUE(owner_.Heard().empty());

  // An lParam of 0 takes the indeterminate state off; 1 is the answer for success.
  EXPECT_EQ(SendMessage(toolbar, kTbIndeterminate, menu_fixture::kChangeItem, 0), 1);
  EXPECT_EQ(SendMessage(toolbar, kTbGetState, menu_fixture::kChangeItem, 0), kTbStateEnabled);
  ASSERT_TRUE(PressToolbarButton(toolbar, menu_fixture::kChangeItem));
  // The toolbar's handle in lParam tells this command from the same item chosen in a menu, which
  // would carry 0.
  EXPECT_EQ(owner_.Heard(), (std::vector{Command(menu_fixture::kChangeItem, static_cast<LParam>(toolbar))}));
  EXPECT_EQ(SendMessage(toolbar, kTbEnableButton, menu_fixture::kChangeItem, 0), 1);
  EXPECT_EQ(PressToolbarButton(toolbar, menu_fixture::kChangeItem).error(), kErrorAccessDenied);
  EXPECT_EQ(SendMessage(toolbar, kTbSetState, 999, kTbStateEnabled), 0);
  // A missing button gives -1, since 0 could be the state of a real button with no flags set.
  EXPECT_EQ(SendMessage(toolbar, kTbGetState, 999, 0), -1);

  EXPECT_EQ(PointAtToolbarButton(toolbar, menu_fixture::kNewItem).value(), u"新規 1") << "filled into szText";
  EXPECT_EQ(PointAtToolbarButton(toolbar, menu_fixture::kChangeItem).value(), u"変更する") << "the owner's own text";
  Point pointer;
  // The pointer stays where the last tip was read, so both checks below concern the second button.
  ASSERT_TRUE(GetCursorPos(pointer));
  EXPECT_EQ(WindowFromPoint(pointer.x, pointer.y), toolbar) << "the pointer rests on the button";
  EXPECT_EQ(ToolbarOf(toolbar)->tip_command, static_cast<int>(menu_fixture::kChangeItem));
}

}  // namespace
}  // namespace torven::platform::ui
