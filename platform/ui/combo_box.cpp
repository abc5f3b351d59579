// The drop-down list's procedure. Its window text is the selected item's.
#include <algorithm>
#include <cstring>

#include "platform/ui/control_classes.h"
#include "platform/ui/list_items.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {
namespace {

// Goes through a signed type so that an index of -1 sent as a WParam arrives as -1.
int IndexOf(WParam wparam) { return static_cast<int>(static_cast<std::intptr_t>(wparam)); }
// The LParam points to null-terminated UTF-16 text; 0 reads as empty text.
std::u16string_view TextAt(LParam lparam) {
  return lparam == 0 ? std::u16string_view() : std::u16string_view(reinterpret_cast<const char16_t*>(lparam));
}

// Works on the list as ListOf returns it, and gives nothing for an index outside it or when there
// is no list.
std::optional<ListItem> ItemAt(WindowHandle combo, int index) {
  const std::optional<ListInfo> list = ListOf(combo);
  if (!list || index < 0 || static_cast<std::size_t>(index) >= list->items.size()) return std::nullopt;
  return list->items[static_cast<std::size_t>(index)];
}

// Selects `index` and shows its text; kCbErr when nothing is selected.
LResult Select(WindowHandle combo, int index) {
  (void)SelectListItem(combo, index);
  // The item is looked up again to get its text. An index outside the list, such as -1, empties
  // the window text and returns kCbErr.
  const std::optional<ListItem> item = ItemAt(combo, index);
  (void)SetWindowText(combo, item ? item->text : std::u16string());
  return item ? index : kCbErr;
}

// The message carries no buffer size, so the caller must provide room for the text and its
// terminator, one more than kCbGetLbTextLen answers. For "abc" four units are written and 3 is
// returned.
LResult CopyText(WindowHandle combo, int index, LParam buffer) {
  const std::optional<ListItem> item = ItemAt(combo, index);
  if (!item || buffer == 0) return kCbErr;
  char16_t* out = reinterpret_cast<char16_t*>(buffer);
  std::copy(item->text.begin(), item->text.end(), out);
  out[item->text.size()] = u'\0';
  return static_cast<LResult>(item->text.size());
}

}  // namespace

LResult ComboBoxProcedure(WindowHandle combo, std::uint32_t message, WParam wparam, LParam lparam) {
  // Tested before the switch because the number is registered at run time and cannot be a case
  // label.
  if (message == PersonPicksMessage()) {
    if (Select(combo, IndexOf(wparam)) == kCbErr) return 0;
    const auto info = GetWindowInfo(combo);
    if (info && info->parent != 0) {
      // Only a person's pick tells the parent; a selection made through kCbSetCurSel or
      // kCbSelectString changes the item and text without a notification.
      SendMessage(info->parent, kWmCommand, MakeCommandWParam(info->id, kCbnSelChange), static_cast<LParam>(combo));
    }
    return 1;
  }
  switch (message) {
    case kCbAddString:
      return InsertListItem(combo, -1, ListItem{std::u16string(TextAt(lparam)), 0});
    case kCbInsertString:
      return InsertListItem(combo, IndexOf(wparam), ListItem{std::u16string(TextAt(lparam)), 0});
    case kCbDeleteString: {
      // Read before deleting, since afterwards it could not be told whether the deleted item was
      // the selected one. The answer, the number of items left, also comes from it: 3 before gives
      // 2.
      const std::optional<ListInfo> before = ListOf(combo);
      if (!DeleteListItem(combo, IndexOf(wparam))) return kCbErr;
      // Keeps the window text in step with the selection; deleting another item leaves the text
      // alone.
      if (before && before->selection == IndexOf(wparam)) (void)SetWindowText(combo, u"");
      return static_cast<LResult>(before->items.size() - 1);
    }
    case kCbResetContent:
      ClearListItems(combo);
      (void)SetWindowText(combo, u"");
      return 0;
    case kCbGetCount: {
      const std::optional<ListInfo> list = ListOf(combo);
      return list ? static_cast<LResult>(list->items.size()) : kCbErr;
    }
    case kCbGetCurSel: {
      const std::optional<ListInfo> list = ListOf(combo);
      return list ? list->selection : kCbErr;
    }
    case kCbSetCurSel:
      return Select(combo, IndexOf(wparam));
    case kCbGetLbText:
      return CopyText(combo, IndexOf(wparam), lparam);
    case kCbGetLbTextLen: {
      const std::optional<ListItem> item = ItemAt(combo, IndexOf(wparam));
      return item ? static_cast<LResult>(item->text.size()) : kCbErr;
    }
    case kCbGetItemData: {
      const std::optional<ListItem> item = ItemAt(combo, IndexOf(wparam));
      return item ? item->data : kCbErr;
    }
    case kCbSetItemData:
      return SetListItemData(combo, IndexOf(wparam), lparam) ? 0 : kCbErr;
    case kCbFindString:
    case kCbFindStringExact: {
      // The two find messages differ only in the last argument, which asks for an exact match.
      // Finding does not change the selection.
      const int found = FindListItem(combo, IndexOf(wparam), TextAt(lparam), message == kCbFindStringExact);
      return found < 0 ? kCbErr : found;
    }
    case kCbSelectString: {
      const int found = FindListItem(combo, IndexOf(wparam), TextAt(lparam), false);
      // Goes through Select so that the window text follows the item found.
      return found < 0 ? kCbErr : Select(combo, found);
    }
    default:
      return 0;
  }
}

}  // namespace torven::platform::ui
