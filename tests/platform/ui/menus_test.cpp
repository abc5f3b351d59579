// Menus made from templates and changed by their owner, as a window shows
// them: the copy in the window's record follows every change, also one
// made through a popup's own handle.
#include <gtest/gtest.h>

#include "platform/ui/menus.h"
#include "platform/ui/picture.h"
#include "platform/ui/resource_chain.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/test_menus.h"

namespace torven::platform::ui {
namespace {

using menu_fixture::MenuResources;

// Builds menus from templates and by hand, changes them through their handles and checks that a
// window's record of them keeps up. SetUp loads the bar and gives it to a window; the tests then
// change items and read the result back through MenusOf or ShownFlags instead of trusting the menu
// alone. Calls that set a state return the one before it, or kNoMenuItem when there is no such
// item, and the tests check both. The last test needs no window and loads its menu through the
// resource chain.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSpec spec;
    spec.class_name = u"MenuOwner";
    // The system menu style matters to the test of the close item: a window without it gets no
    // system menu.
    spec.style = kWsPopup | kWsCaption | kWsSysMenu | kWsVisible;
    spec.rect = {100, 100, 500, 400};
    window_ = OwnedWindow(*CreateWindow(spec));
    const Result<MenuHandle> bar = LoadMenu(MenuResources(), menu_fixture::kBarMenu);
    ASSERT_TRUE(bar);
    bar_ = *bar;
    ASSERT_TRUE(SetMenu(window_.Get(), bar_));
  }

  // The window's copy of the bar's item `id`, searched through the popups.
  std::uint32_t ShownFlags(std::uint32_t id) {
    const std::optional<WindowMenus> menus = MenusOf(window_.Get());
    if (!menus) return kNoMenuItem;
    for (const MenuEntry& popup : menus->bar_items) {
      for (const MenuEntry& item : popup.items) {
        // Separators are passed over so that one is never taken for an item with the same id. Only
        // the items directly in the bar's popups are searched, not those of a popup nested deeper.
        if (item.id == id && (item.flags & kMfSeparator) == 0) return item.flags;
      }
    }
    return kNoMenuItem;
  }

  OwnedWindow window_;
  MenuHandle bar_ = 0;
};

TEST_F(MenuTest, LoadedMenuHoldsTheTemplatesPopupsItemsAndStates) {
  EXPECT_EQ(GetMenu(window_.Get()), bar_);
  ASSERT_EQ(GetMenuItemCount(bar_), 3);
  const MenuHandle file = GetSubMenu(bar_, 0);
  ASSERT_NE(file, 0u);
  // For a popup the item count sits above the low eight bits: three items give 3 << 8, or 0x300,
  // next to the popup flag.
  EXPECT_EQ(GetMenuState(bar_, 0, kMfByPosition), kMfPopup | (3u << 8)) << "a popup tells its item count";
  EXPECT_EQ(GetMenuItemID(file, 0), menu_fixture::kExitItem);
  EXPECT_EQ(GetMenuItemID(file, 1), 0u) << "a separator";
  EXPECT_EQ(GetMenuItemID(bar_, 0), kNoMenuItem) << "a popup has no command";
  EXPECT_EQ(GetMenuItemID(file, 9), kNoMenuItem);
  // The first item of this popup is a command, so there is no submenu to return.
  EXPECT_EQ(GetSubMenu(file, 0), 0u);
  EXPECT_EQ(GetMenuState(bar_, menu_fixture::kDeleteItem, kMfByCommand), kMfGrayed) << "found through the popups";
  EXPECT_EQ(GetMenuState(bar_, menu_fixture::kBeepOn, kMfByCommand), kMfChecked);
  EXPECT_EQ(GetMenuState(bar_, 999, kMfByCommand), kNoMenuItem);
  EXPECT_EQ(GetMenuString(bar_, 1, kMfByPosition), u"ビープ音(&B)");
  EXPECT_EQ(ShownFlags(menu_fixture::kDeleteItem), kMfGrayed);
  EXPECT_EQ(LoadMenu(MenuResources(), 4711).error(), kErrorResourceNotFound);
}

TEST_F(MenuTest, ChangesThroughAnyHandleReachTheWindowsCopy) {
  const MenuHandle beep = GetSubMenu(bar_, 1);
  // The answer is the state before the call, which is why unchecking an item is expected to return
  // checked.
  EXPECT_EQ(CheckMenuItem(beep, menu_fixture::kBeepOn, kMfByCommand | kMfUnchecked), kMfChecked);
  EXPECT_EQ(CheckMenuItem(bar_, menu_fixture::kBeepOff, kMfByCommand | kMfChecked), kMfUnchecked);
  EXPECT_EQ(EnableMenuItem(bar_, menu_fixture::kDeleteItem, kMfByCommand | kMfEnabled), kMfGrayed);
  // Position 0 in the first popup is the Exit item, whose new state is read by id further down.
  EXPECT_EQ(EnableMenuItem(GetSubMenu(bar_, 0), 0, kMfByPosition | kMfGrayed), kMfEnabled);
  EXPECT_TRUE(ModifyMenu(bar_, menu_fixture::kAboutItem, kMfByCommand | kMfString, menu_fixture::kAboutItem, u"情報"));
  // The flags are compared whole, so a flag left over from the old state would show.
  EXPECT_EQ(ShownFlags(menu_fixture::kBeepOn), kMfUnchecked);
  EXPECT_EQ(ShownFlags(menu_fixture::kBeepOff), kMfChecked);
  EXPECT_EQ(ShownFlags(menu_fixture::kDeleteItem), kMfEnabled);
  EXPECT_EQ(ShownFlags(menu_fixture::kExitItem), kMfGrayed);
  EXPECT_EQ(GetMenuString(bar_, menu_fixture::kAboutItem, kMfByCommand), u"情報");
  EXPECT_EQ(MenusOf(window_.Get())->bar_items[2].items[0].text, u"情報");
  // Nothing there: nothing changes, and the caller is told.
  EXPECT_EQ(EnableMenuItem(bar_, 999, kMfByCommand | kMfGrayed), kNoMenuItem);
  // The bar has three titles, at positions 0 to 2, so position 7 finds nothing.
  EXPECT_EQ(CheckMenuItem(bar_, 7, kMfByPosition | kMfChecked), kNoMenuItem);
  EXPECT_FALSE(ModifyMenu(bar_, 999, kMfByCommand, 1, u"x"));
}

TEST_F(MenuTest, RadioCheckDotsOneItemOfTheRangeAndClearsTheOthers) {
  // The arguments are the first and last id of the range and then the item to check.
  EXPECT_TRUE(CheckMenuRadioItem(bar_, menu_fixture::kBeepOn, menu_fixture::kBeepOff, menu_fixture::kBeepOff, kMfByCommand));
  EXPECT_EQ(ShownFlags(menu_fixture::kBeepOn), kMfUnchecked);
  EXPECT_EQ(ShownFlags(menu_fixture::kBeepOff), kMfChecked | kMftRadioCheck);
  // The range is the On item alone, so Off lies outside it. The call must fail without clearing or
  // moving the mark set above.
  EXPECT_FALSE(CheckMenuRadioItem(bar_, menu_fixture::kBeepOn, menu_fixture::kBeepOn, menu_fixture::kBeepOff, kMfByCommand))
      << "the item to check lies outside the range";
  EXPECT_EQ(ShownFlags(menu_fixture::kBeepOff), kMfChecked | kMftRadioCheck);
}

TEST_F(MenuTest, APopupBelongsToOneMenuAndNeverHoldsItself) {
  const MenuHandle file = GetSubMenu(bar_, 0);
  const OwnedMenu other(CreatePopupMenu());
  // The bar already holds this popup, so putting the bar inside it would close a circle.
  EXPECT_FALSE(AppendMenu(file, kMfPopup, bar_, u"loop")) << "the bar would hold itself";
  EXPECT_FALSE(AppendMenu(file, kMfPopup, file, u"loop"));
  EXPECT_FALSE(AppendMenu(other.Get(), kMfPopup, file, u"twice")) << "already the bar's";
  EXPECT_FALSE(AppendMenu(other.Get(), kMfPopup, 0x7777, u"none"));
  // Kept as a plain handle because it is handed to another menu below and destroyed by hand,
  // unlike `other`, which cleans up after itself.
  const MenuHandle fresh = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(fresh, kMfString, 7, u"seven"));
  ASSERT_TRUE(AppendMenu(file, kMfPopup, fresh, u"more"));
  // The item was added before the popup joined the bar, so the window's copy has to take in the
  // whole popup and not just later changes.
  EXPECT_EQ(MenusOf(window_.Get())->bar_items[0].items.back().items[0].text, u"seven");
  EXPECT_TRUE(DestroyMenu(fresh));
  // The popup had been the fourth item; destroying it takes its entry out of the parent menu too.
  EXPECT_EQ(GetMenuItemCount(file), 3) << "a destroyed popup leaves its menu";
  EXPECT_EQ(MenusOf(window_.Get())->bar_items[0].items.size(), 3u);
  // The handle is no longer valid after the first call, so a second one is refused.
  EXPECT_FALSE(DestroyMenu(fresh));
}

TEST_F(MenuTest, SystemMenuGrowsFromCloseAndKeepsCloseItsOwn) {
  EXPECT_EQ(CloseItemState(window_.Get()), kMfEnabled) << "before anyone asked for the menu";
  const MenuHandle system = GetSystemMenu(window_.Get(), false);
  ASSERT_NE(system, 0u);
  EXPECT_EQ(GetSystemMenu(window_.Get(), false), system) << "made once";
  EXPECT_TRUE(AppendMenu(system, kMfSeparator, 0, u""));
  EXPECT_TRUE(AppendMenu(system, kMfString, 16, u"バージョン情報(&A)..."));
  ASSERT_TRUE(EnableCloseItem(window_.Get(), kMfDisabled));
  EXPECT_EQ(CloseItemState(window_.Get()), kMfDisabled);
  const std::optional<WindowMenus> menus = MenusOf(window_.Get());
  ASSERT_TRUE(menus);
  // Close, the separator and the added item.
  ASSERT_EQ(menus->system_items.size(), 3u);
  EXPECT_EQ(menus->system_items[0].id, kScClose);
  EXPECT_EQ(menus->system_items[1].flags, kMfSeparator);
  EXPECT_EQ(menus->system_items[2].id, 16u);
  // Reverting throws away the changed menu, and the next call makes a new one. The added items and
  // the disabled state of Close go with the old menu.
  EXPECT_EQ(GetSystemMenu(window_.Get(), true), 0u) << "reverting gives no menu";
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(window_.Get(), false)), 1) << "Close alone again";
  EXPECT_EQ(CloseItemState(window_.Get()), kMfEnabled);

  WindowSpec plain;
  plain.class_name = u"NoSystemMenu";
  plain.style = kWsPopup;
  const OwnedWindow without(*CreateWindow(plain));
  EXPECT_EQ(GetSystemMenu(without.Get(), false), 0u);
  // With no system menu, Close is reported as greyed.
  EXPECT_EQ(CloseItemState(without.Get()), kMfGrayed);
}

TEST_F(MenuTest, MenuBarTakesItsStripFromTheClientArea) {
  const Rect with_bar = *GetClientRect(window_.Get());
  // A handle of 0 takes the bar off the window. The menu itself lives on, as it is set again
  // below.
  ASSERT_TRUE(SetMenu(window_.Get(), 0));
  const Rect without_bar = *GetClientRect(window_.Get());
  EXPECT_EQ(without_bar.Height() - with_bar.Height(), kMenuBarHeight);
  Point origin;
  ASSERT_TRUE(ClientToScreen(window_.Get(), origin));
  // The window's top is at 100 and its client area starts right under the caption while there is
  // no bar.
  EXPECT_EQ(origin.y, 100 + kCaptionHeight);
  ASSERT_TRUE(SetMenu(window_.Get(), bar_));
  // ClientToScreen overwrote the point with screen coordinates, so it has to go back to the client
  // origin before it is converted again.
  origin = {};
  ASSERT_TRUE(ClientToScreen(window_.Get(), origin));
  EXPECT_EQ(origin.y, 100 + kCaptionHeight + kMenuBarHeight);
  // A bad menu and a bad window give different errors, so a caller can tell which handle was
  // wrong.
  EXPECT_EQ(SetMenu(window_.Get(), 0x7777).error(), kErrorInvalidParameter);
  EXPECT_EQ(SetMenu(0x7777, bar_).error(), kErrorInvalidWindowHandle);
}

TEST(MenuChainTest, LoadsTheFirstSetsMenuAndNamesAMissingOne) {
  JoinResourceChain(&MenuResources());
  const Result<MenuHandle> context = LoadChainMenu(menu_fixture::kContextMenu);
  EXPECT_EQ(LoadChainMenu(4711).error(), kErrorResourceNotFound);
  // The set leaves the chain before the assertion below, which returns from the test on failure
  // and would otherwise leave it joined for later tests.
  LeaveResourceChain(&MenuResources());
  ASSERT_TRUE(context);
  // No window takes this menu, so the test has to own it and destroy it.
  const OwnedMenu owned(*context);
  // The loaded menu is only a shell around its first popup, which holds the commands.
  EXPECT_EQ(GetMenuItemID(GetSubMenu(owned.Get(), 0), 1), menu_fixture::kChangeItem);
}

}  // namespace
}  // namespace torven::platform::ui
