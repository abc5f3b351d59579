// The tab control's procedure. A person picking a tab asks the parent first
// (kTcnSelChanging; a non-zero answer keeps the old tab) and tells it after
// (kTcnSelChange), both through kWmNotify; kTcmSetCurSel tells no one.
#include <algorithm>

#include "platform/ui/control_classes.h"
#include "platform/ui/list_items.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {
namespace {

// Goes through a signed type so that a WParam holding -1 arrives as -1, which the range checks can
// then reject.
int IndexOf(WParam wparam) { return static_cast<int>(static_cast<std::intptr_t>(wparam)); }

// Returns the parent's answer, or 0 without a parent, which the caller takes as consent to the
// change. The header lives on this stack frame, so the parent may use the pointer only while
// handling the message.
LResult Notify(WindowHandle tab, std::uint32_t code) {
  const auto info = GetWindowInfo(tab);
  if (!info || info->parent == 0) return 0;
  NotifyHeader header{tab, info->id, code};
  return SendMessage(info->parent, kWmNotify, info->id, reinterpret_cast<LParam>(&header));
}

LResult Insert(WindowHandle tab, int index, const TabItem* item) {
  if (item == nullptr) return -1;
  ListItem added;
  if ((item->mask & kTcifText) != 0 && item->pszText != nullptr) added.text = item->pszText;
  if ((item->mask & kTcifParam) != 0) added.data = item->lParam;
  const int inserted = InsertListItem(tab, index, std::move(added));
  // The first tab is the selected one.
  const std::optional<ListInfo> list = ListOf(tab);
  // Holds only right after the first insertion into an empty control; later tabs leave the
  // selection as it is.
  if (list && list->selection < 0 && list->items.size() == 1) (void)SelectListItem(tab, 0);
  return inserted;
}

// The mask decides which fields are filled in; the others keep the caller's values. Returns 0,
// with nothing written, for a null item or an index out of range.
LResult Get(WindowHandle tab, int index, TabItem* item) {
  const std::optional<ListInfo> list = ListOf(tab);
  if (!list || item == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->items.size()) return 0;
  const ListItem& found = list->items[static_cast<std::size_t>(index)];
  if ((item->mask & kTcifParam) != 0) item->lParam = found.data;
  if ((item->mask & kTcifText) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
    // One place is kept for the terminator: with cchTextMax 5, an 8-unit text is cut to 4 units
    // and the zero goes to index 4.
    const std::size_t copied = std::min(found.text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
    std::copy_n(found.text.begin(), copied, item->pszText);
    item->pszText[copied] = u'\0';
  }
  return 1;
}

}  // namespace

LResult TabControlProcedure(WindowHandle tab, std::uint32_t message, WParam wparam, LParam lparam) {
  if (message == PersonPicksMessage()) {
    const std::optional<ListInfo> list = ListOf(tab);
    const int index = IndexOf(wparam);
    // Checked before the parent is asked, so a pick outside the list sends no notification.
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->items.size()) return 0;
    if (Notify(tab, kTcnSelChanging) != 0) return 0;
    (void)SelectListItem(tab, index);
    Notify(tab, kTcnSelChange);
    return 1;
  }
  switch (message) {
    case kTcmInsertItem:
      return Insert(tab, IndexOf(wparam), reinterpret_cast<const TabItem*>(lparam));
    case kTcmGetItem:
      return Get(tab, IndexOf(wparam), reinterpret_cast<TabItem*>(lparam));
    case kTcmDeleteItem:
      return DeleteListItem(tab, IndexOf(wparam)) ? 1 : 0;
    case kTcmDeleteAllItems:
      ClearListItems(tab);
      return 1;
    case kTcmGetItemCount: {
      const std::optional<ListInfo> list = ListOf(tab);
      return list ? static_cast<LResult>(list->items.size()) : 0;
    }
    case kTcmGetCurSel: {
      const std::optional<ListInfo> list = ListOf(tab);
      return list ? list->selection : -1;
    }
    case kTcmSetCurSel:
      // -1 stands for a call that yields no selection.
      return SelectListItem(tab, IndexOf(wparam)).value_or(-1);
    default:
      return 0;
  }
}

}  // namespace torven::platform::ui
