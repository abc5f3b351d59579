/*
 * Turns the number of selected rows and the beep setting into the states for menus and toolbar,
 * keeping nothing between calls; two selected rows, for example, leave change and delete enabled
 * but not add or practice.
 */
#include "useradmin/TrvUserAdmin/command_enabling.h"

#include "useradmin/TrvUserAdmin/command_ids.h"

namespace torven::useradmin {

std::array<ItemEnabling, 8> SelectionItemStates(int selected_rows) {
  const bool one = selected_rows == 1;
  const bool any = selected_rows >= 1;
  return {{{kCmdAddFinger, one},
           {kCmdAddFingerContext, one},
           {kCmdPractice, one},
           {kCmdPracticeContext, one},
           {kCmdDeleteFinger, any},
           {kCmdDeleteFingerContext, any},
           {kCmdChangeFinger, any},
           {kCmdChangeFingerContext, any}}};
}

std::array<ButtonEnabling, 3> ToolbarButtonStates(int selected_rows) {
  // A button that cannot be used is given as indeterminate, since ButtonState has no disabled
  // value.
  const auto state = [](bool enabled) { return enabled ? ButtonState::kEnabled : ButtonState::kIndeterminate; };
  return {{{kButtonAddFinger, state(selected_rows == 1)},
           {kButtonChangeFinger, state(selected_rows >= 1)},
           {kButtonDeleteFinger, state(selected_rows >= 1)}}};
}

CheckMarks BeepCheckMarks(bool beep_on) {
  return beep_on ? CheckMarks{kCmdBeepOn, kCmdBeepOff} : CheckMarks{kCmdBeepOff, kCmdBeepOn};
}

}  // namespace torven::useradmin
