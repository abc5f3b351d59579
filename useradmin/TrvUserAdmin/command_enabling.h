// Which of the main window's commands a person can reach as the selection
// and the machine stand: the menu items that follow the number of selected
// rows, the toolbar's three row buttons, and the beep items' check marks.
// Pure rules, so that the menu bar, the context menu and the toolbar all
// show the same and a table tests them.
#pragma once

#include <array>
#include <cstdint>

namespace torven::useradmin {

struct ItemEnabling {
  std::uint32_t id;
  bool enabled;
  bool operator==(const ItemEnabling&) const = default;
};

// Add finger and practice authentication (menu bar and context menu) want
// exactly one selected row; change and delete at least one.
std::array<ItemEnabling, 8> SelectionItemStates(int selected_rows);

enum class ButtonState { kEnabled, kIndeterminate };
struct ButtonEnabling {
  std::uint32_t id;
  ButtonState state;
  bool operator==(const ButtonEnabling&) const = default;
};

// The toolbar's add, change and delete buttons: all indeterminate without
// a selection, all enabled with one row, and with more only add
// indeterminate. The new-user and emergency-password buttons are always
// enabled.
std::array<ButtonEnabling, 3> ToolbarButtonStates(int selected_rows);

// Beep on (32796) checked and beep off (32798) cleared when the beep is on,
// the other way round when it is off.
struct CheckMarks {
  std::uint32_t checked;
  std::uint32_t cleared;
  bool operator==(const CheckMarks&) const = default;
};
CheckMarks BeepCheckMarks(bool beep_on);

}  // namespace torven::useradmin
