// The selection's rules for the menu items and the toolbar's row buttons.
#include "useradmin/TrvUserAdmin/command_enabling.h"

#include <gtest/gtest.h>

#include "useradmin/TrvUserAdmin/command_ids.h"

namespace torven::useradmin {
namespace {

TEST(CommandEnablingTest, TheSelectionDecidesWhatCanBeChosen) {
  constexpr ButtonState kOn = ButtonState::kEnabled;
  constexpr ButtonState kGrey = ButtonState::kIndeterminate;
  struct Case {
    int selected;
    bool one_row_items;  // add finger, practice authentication
    bool any_row_items;  // delete, change
    ButtonState add, change, remove;
  };
  const Case cases[] = {
      {0, false, false, kGrey, kGrey, kGrey},
      {1, true, true, kOn, kOn, kOn},
      {2, false, true, kGrey, kOn, kOn},
      {120, false, true, kGrey, kOn, kOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    const auto items = SelectionItemStates(c.selected);
    const std::array<ItemEnabling, 8> expected = {{{kCmdAddFinger, c.one_row_items},
                                                   {kCmdAddFingerContext, c.one_row_items},
                                                   {kCmdPractice, c.one_row_items},
                                                   {kCmdPracticeContext, c.one_row_items},
                                                   {kCmdDeleteFinger, c.any_row_items},
                                                   {kCmdDeleteFingerContext, c.any_row_items},
                                                   {kCmdChangeFinger, c.any_row_items},
                                                   {kCmdChangeFingerContext, c.any_row_items}}};
    EXPECT_EQ(items, expected);
    const std::array<ButtonEnabling, 3> buttons = {
        {{kButtonAddFinger, c.add}, {kButtonChangeFinger, c.change}, {kButtonDeleteFinger, c.remove}}};
    EXPECT_EQ(ToolbarButtonStates(c.selected), buttons);
  }
}

}  // namespace
}  // namespace torven::useradmin
