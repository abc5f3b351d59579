// Inside the window system: the item list that combo boxes and tab
// controls keep in the desktop's table, changed under its lock.
#pragma once

#include <string>

#include "platform/ui/list_controls.h"

namespace torven::platform::ui {

// Inserts at `index` (-1 or past the end: at the end); the index, or -1
// for no window.
int InsertListItem(WindowHandle control, int index, ListItem item);
// False for an index outside the list.
bool DeleteListItem(WindowHandle control, int index);
void ClearListItems(WindowHandle control);
// Selects `index` (-1: none; outside the list: none); the one selected
// before, or nothing when `index` is outside the list and not -1.
std::optional<int> SelectListItem(WindowHandle control, int index);
bool SetListItemData(WindowHandle control, int index, LParam data);
// The first item after `after` (-1: from the start), wrapping round, whose
// text starts with (`whole` false) or equals `text`, ASCII case ignored; -1
// for none.
int FindListItem(WindowHandle control, int after, std::u16string_view text, bool whole);

}  // namespace torven::platform::ui
