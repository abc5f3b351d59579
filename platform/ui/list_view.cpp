// The list view's procedure and state.
#include "platform/ui/list_view.h"

#include <algorithm>
#include <functional>

#include "platform/text.h"
#include "platform/ui/desktop.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

// The list's answer to a message, before the rows shown are asked for again.
LResult AnswerListMessage(WindowHandle list, std::uint32_t message, WParam wparam, LParam lparam);

// Goes through the signed type of pointer size, so a -1 sent as wParam comes back as -1, which
// several messages use for "every row" or "from the start".
int ListIndex(WParam wparam) { return static_cast<int>(static_cast<std::intptr_t>(wparam)); }

// `change` runs inside the table's Change, so the callbacks here only touch the state they are
// given. Whatever sends a message, such as NotifyList or ListViewCellText, is called before or
// after, never within.
bool ChangeList(WindowHandle list, const std::function<void(ListViewInfo&)>& change) {
  return WindowTable::Get().Change(list, [&](WindowRecord& record) { change(record.control.list_view); });
}

bool HasColumn(const ListViewInfo& state, int column) {
  return column >= 0 && static_cast<std::size_t>(column) < state.columns.size();
}

bool HasRow(const ListViewInfo& state, int row) { return row >= 0 && row < state.item_count; }

// Sends the notice to the list itself, so a subclass hears it first; the
// answer is the subclass's or, through the list's procedure, the parent's.
LResult NotifyList(WindowHandle list, std::uint32_t code, void* record) {
  // Relies on each notice record having its NotifyHeader as the first member; a new record type
  // must keep that layout.
  auto* header = static_cast<NotifyHeader*>(record);
  const auto info = GetWindowInfo(list);
  header->hwndFrom = list;
  header->idFrom = info ? info->id : 0;
  header->code = code;
  return SendMessage(list, kWmNotify, header->idFrom, reinterpret_cast<LParam>(record));
}

LResult PassToParent(WindowHandle list, WParam wparam, LParam lparam) {
  const auto info = GetWindowInfo(list);
  // Without a parent the answer is 0, which DividerMoved reads as "not refused".
  if (!info || info->parent == 0) return 0;
  return SendMessage(info->parent, kWmNotify, wparam, lparam);
}

// Cuts the text to leave room for the terminator: "abcdef" into a capacity of 5 gives "abcd" and a
// copied length of 4. With no buffer or no capacity nothing is written, `copied_out` included, so
// a caller must preset it.
void CopyText(std::u16string_view text, char16_t* buffer, int capacity, int* copied_out = nullptr) {
  if (buffer == nullptr || capacity <= 0) return;
  const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::copy_n(text.begin(), copied, buffer);
  buffer[copied] = u'\0';
  if (copied_out != nullptr) *copied_out = static_cast<int>(copied);
}

std::uint32_t StateOf(const ListViewInfo& state, int row) {
  std::uint32_t flags = 0;
  // The binary search needs `selected` in ascending order. SetRowState, RowClicked and
  // SetItemCount each keep it so.
  if (std::binary_search(state.selected.begin(), state.selected.end(), row)) flags |= kLvisSelected;
  if (state.focused == row) flags |= kLvisFocused;
  return flags;
}

// Touches only the states named in `mask`: with both bits in `mask` and only kLvisSelected in
// `flags`, the row is selected and loses the focus if it had it.
void SetRowState(ListViewInfo& state, int row, std::uint32_t flags, std::uint32_t mask) {
  if ((mask & kLvisSelected) != 0) {
    // The lower bound is both the test for the row and the place to insert it, which keeps the
    // rows ascending and without duplicates: 4 into {2, 5} gives {2, 4, 5}.
    const auto at = std::lower_bound(state.selected.begin(), state.selected.end(), row);
    const bool selected = at != state.selected.end() && *at == row;
    if ((flags & kLvisSelected) != 0 && !selected) state.selected.insert(at, row);
    if ((flags & kLvisSelected) == 0 && selected) state.selected.erase(at);
  }
  if ((mask & kLvisFocused) != 0) {
    // One field holds the focus, so giving it to this row takes it from another, while clearing it
    // matters only if this row has it.
    if ((flags & kLvisFocused) != 0) state.focused = row;
    else if (state.focused == row) state.focused = -1;
  }
}

bool SingleSelection(WindowHandle list) {
  const auto info = GetWindowInfo(list);
  return info && (info->style & kLvsSingleSel) != 0;
}

// Sets the state of a row (-1: every row); false for a row outside.
bool SetItemState(WindowHandle list, int row, const ListViewItem* item) {
  if (item == nullptr) return false;
  const bool single = SingleSelection(list);
  bool set = false;
  ChangeList(list, [&](ListViewInfo& state) {
    if (row == -1) {
      // The focus bit is masked out because just one row can have the focus; otherwise the loop
      // would leave it on the last row.
      for (int each = 0; each < state.item_count; ++each) SetRowState(state, each, item->state, item->stateMask & kLvisSelected);
      set = true;
      return;
    }
    if (!HasRow(state, row)) return;
    // Non-zero only when the selected bit is both in the mask and set, so deselecting a row or
    // moving the focus leaves the other rows selected.
    if (single && (item->stateMask & item->state & kLvisSelected) != 0) state.selected.clear();
    SetRowState(state, row, item->state, item->stateMask);
    set = true;
  });
  return set;
}

LResult InsertColumn(WindowHandle list, int index, const ListViewColumn* column) {
  if (column == nullptr) return -1;
  // Filled before the table is changed, and the title is copied, so the caller's buffer is not
  // needed afterwards. A field whose mask bit is missing keeps its default: an empty title or
  // width 0.
  ListViewColumnInfo added;
  if ((column->mask & kLvcfText) != 0 && column->pszText != nullptr) added.text = column->pszText;
  if ((column->mask & kLvcfWidth) != 0) added.width = std::max(column->cx, 0);
  int inserted = -1;
  ChangeList(list, [&](ListViewInfo& state) {
    // An index equal to the size is valid and appends. With 3 columns, 3, 7 and -1 all insert at
    // 3.
    if (index < 0 || static_cast<std::size_t>(index) > state.columns.size()) index = static_cast<int>(state.columns.size());
    state.columns.insert(state.columns.begin() + index, std::move(added));
    inserted = index;
  });
  return inserted;
}

// The caller's mask picks the fields that are written; the others stay as they came. The subitem
// answered is the column's present position, since none is stored.
LResult GetColumn(WindowHandle list, int index, ListViewColumn* column) {
  const std::optional<ListViewInfo> state = ListViewOf(list);
  if (!state || column == nullptr || !HasColumn(*state, index)) return 0;
  const ListViewColumnInfo& found = state->columns[static_cast<std::size_t>(index)];
  if ((column->mask & kLvcfWidth) != 0) column->cx = found.width;
  if ((column->mask & kLvcfText) != 0) CopyText(found.text, column->pszText, column->cchTextMax);
  if ((column->mask & kLvcfSubItem) != 0) column->iSubItem = index;
  return 1;
}

bool SetColumnWidth(WindowHandle list, int index, int width) {
  bool set = false;
  ChangeList(list, [&](ListViewInfo& state) {
    if (!HasColumn(state, index)) return;
    state.columns[static_cast<std::size_t>(index)].width = std::max(width, 0);
    set = true;
  });
  return set;
}

// The width that fits a column's title and every cell: what a double
// click on its divider asks for.
int FittingWidth(WindowHandle list, const ListViewInfo& state, int column) {
  constexpr int kMargin = 8;  // the renderer leaves 4 either side of a cell's text
  int widest = MeasureTextLine(state.columns[static_cast<std::size_t>(column)].text).width;
  // Goes through every row, not just those shown, and each cell is a notice to the owner, so the
  // cost grows with the row count. A title 40 wide and a widest cell of 95 give 103; without rows
  // the title alone decides.
  for (int row = 0; row < state.item_count; ++row) {
    widest = std::max(widest, MeasureTextLine(ListViewCellText(list, row, column)).width);
  }
  return widest + kMargin;
}

LResult GetItemText(WindowHandle list, int row, ListViewItem* item) {
  if (item == nullptr) return 0;
  int copied = 0;
  // A row or column outside the list yields an empty text, so the buffer gets only a terminator
  // and the answer is 0.
  CopyText(ListViewCellText(list, row, item->iSubItem), item->pszText, item->cchTextMax, &copied);
  return copied;
}

// Asks the owner again for the cells of the rows the list has room for.
void RefreshShownRows(WindowHandle list) {
  const std::optional<ListViewInfo> state = ListViewOf(list);
  const auto info = GetWindowInfo(list);
  if (!state || !info) return;
  // Rounds up, so a row that is only partly visible counts: a height of 100 leaves 78 below the
  // header, which is 4 rows and a bit, and (78 + 17) / 18 gives 5. The max covers a list lower
  // than its header.
  const int room = std::max(0, info->rect.Height() - kListViewHeaderHeight + kListViewRowHeight - 1) / kListViewRowHeight;
  std::vector<std::vector<std::u16string>> shown(static_cast<std::size_t>(std::min(room, state->item_count)));
  for (std::size_t row = 0; row < shown.size(); ++row) {
    for (std::size_t column = 0; column < state->columns.size(); ++column) {
      // The texts are gathered before the table is changed, because each one sends a message to
      // the owner, who may read the list while answering.
      shown[row].push_back(ListViewCellText(list, static_cast<int>(row), static_cast<int>(column)));
    }
  }
  ChangeList(list, [&](ListViewInfo& changed) { changed.shown = std::move(shown); });
}

void SetItemCount(WindowHandle list, int count) {
  ChangeList(list, [&](ListViewInfo& state) {
    // Set first, since the two steps below compare with the new count: with rows {1, 4, 7}
    // selected, a count of 5 leaves {1, 4}.
    state.item_count = std::max(count, 0);
    std::erase_if(state.selected, [&](int row) { return row >= state.item_count; });
    if (state.focused >= state.item_count) state.focused = -1;
  });
}

// Does not wrap round, so a caller can walk the selection by passing back each answer until it
// gets -1: with {2, 5} selected, -1 gives 2, 2 gives 5 and 5 gives -1.
LResult NextItem(WindowHandle list, int after, LParam flags) {
  const std::optional<ListViewInfo> state = ListViewOf(list);
  if (!state) return -1;
  for (int row = std::max(after + 1, 0); row < state->item_count; ++row) {
    if ((flags & kLvniSelected) == 0 || (StateOf(*state, row) & kLvisSelected) != 0) return row;
  }
  return -1;
}

// A person's click on a row: selects it (with Ctrl, adds or removes it),
// then tells (kNmClick or kNmRClick, whose answer changes nothing).
LResult RowClicked(WindowHandle list, int row, LParam flags) {
  const std::optional<ListViewInfo> before = ListViewOf(list);
  if (!before || !HasRow(*before, row)) return 0;
  // In a single-selection list Ctrl is ignored and the click selects just this row.
  const bool toggle = (flags & kRowClickControl) != 0 && !SingleSelection(list);
  const bool right = (flags & kRowClickRight) != 0;
  ChangeList(list, [&](ListViewInfo& state) {
    // Read from the state being changed, not from `before`, so the toggle acts on the selection as
    // it is now.
    const bool selected = (StateOf(state, row) & kLvisSelected) != 0;
    if (toggle) {
      SetRowState(state, row, selected ? 0 : kLvisSelected, kLvisSelected);
    } else if (!(right && selected)) {
      // A right click on a selected row keeps the selection for its menu.
      state.selected.assign(1, row);
    }
    // The clicked row takes the focus even when Ctrl has just removed it from the selection.
    state.focused = row;
  });
  // The pointer rests on the row's first cell, where the person clicked.
  const Point in_list{4, kListViewHeaderHeight + row * kListViewRowHeight + kListViewRowHeight / 2};
  // ClientToScreen converts in place, so it gets a copy; the notice below still needs the position
  // within the list. For row 2 that is y = 22 + 36 + 9 = 67, the middle of the row.
  Point on_screen = in_list;
  if (ClientToScreen(list, on_screen)) (void)SetCursorPos(on_screen.x, on_screen.y);
  NotifyListView click;
  click.iItem = row;
  click.ptAction[0] = in_list.x;
  click.ptAction[1] = in_list.y;
  // Sent after the selection has changed, so a handler that reads the list finds the row already
  // selected or removed.
  NotifyList(list, right ? kNmRClick : kNmClick, &click);
  return 1;
}

LResult HeaderClicked(WindowHandle list, int column) {
  const std::optional<ListViewInfo> state = ListViewOf(list);
  if (!state || !HasColumn(*state, column)) return 0;
  NotifyListView click;
  click.iSubItem = column;
  // The list itself does nothing with a header click, and the answer to the notice is dropped;
  // what follows from it, such as sorting, is up to whoever hears the notice.
  NotifyList(list, kLvnColumnClick, &click);
  return 1;
}

// A drag of a column's divider (kHdnBeginTrackW refusable) or a double
// click on it (kHdnDividerDblClickW refusable, then the column fits its texts).
LResult DividerMoved(WindowHandle list, int column, std::optional<int> width) {
  const std::optional<ListViewInfo> state = ListViewOf(list);
  if (!state || !HasColumn(*state, column)) return 0;
  NotifyHeaderControl notice;
  notice.iItem = column;
  // Asked before anything changes, so a refusal leaves the width as it was. An empty `width`
  // stands for the double click.
  if (NotifyList(list, width ? kHdnBeginTrackW : kHdnDividerDblClickW, &notice) != 0) return 0;
  // SetColumnWidth checks the column again, as a handler of the notice may have deleted it;
  // FittingWidth reads the copy taken above, where the index is still valid. It runs only for a
  // double click.
  return SetColumnWidth(list, column, width ? *width : FittingWidth(list, *state, column)) ? 1 : 0;
}

}  // namespace

std::optional<ListViewInfo> ListViewOf(WindowHandle list) {
  std::optional<ListViewInfo> state;
  WindowTable::Get().Read(list, [&](const WindowRecord& record) {
    // The class is checked because the records of other controls have a `list_view` too; without
    // the test they would pass for empty lists.
    if (text::EqualsIgnoringAsciiCase(record.info.class_name, kListViewClass)) state = record.control.list_view;
  });
  return state;
}

std::u16string ListViewCellText(WindowHandle list, int row, int column) {
  const std::optional<ListViewInfo> state = ListViewOf(list);
  // Checked before asking, so the owner gets no request for a cell outside the list.
  if (!state || !HasRow(*state, row) || !HasColumn(*state, column)) return {};
  constexpr int kCellCapacity = 260;
  // Filled with zeros, so an owner that writes nothing gives an empty text.
  std::u16string buffer(kCellCapacity, u'\0');
  NotifyListViewDispInfo ask;
  ask.item.mask = kLvifText;
  ask.item.iItem = row;
  ask.item.iSubItem = column;
  ask.item.pszText = buffer.data();
  ask.item.cchTextMax = kCellCapacity;
  NotifyList(list, kLvnGetDispInfoW, &ask);
  // The owner may point pszText at a text of its own instead of filling the buffer.
  if (ask.item.pszText == nullptr) return {};
  const std::u16string_view given(ask.item.pszText);
  // Copied while the buffer still exists, and cut to 259 characters because a text of the owner's
  // own may be longer than the buffer.
  return std::u16string(given.substr(0, static_cast<std::size_t>(kCellCapacity - 1)));
}

std::uint32_t ListViewRowClickMessage() {
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonClicksListRow");
  return message;
}

std::uint32_t ListViewHeaderClickMessage() {
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonClicksListHeader");
  return message;
}

std::uint32_t ListViewDividerDragMessage() {
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonDragsListDivider");
  return message;
}

std::uint32_t ListViewDividerDoubleClickMessage() {
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonDoubleClicksListDivider");
  return message;
}

LResult ListViewProcedure(WindowHandle list, std::uint32_t message, WParam wparam, LParam lparam) {
  // The answer comes first, so that the refresh below asks the owner with the new columns, row
  // count or size.
  const LResult answer = AnswerListMessage(list, message, wparam, lparam);
  switch (message) {
    case kWmSize:
    case kLvmInsertColumnW:
    case kLvmDeleteColumn:
    case kLvmSetItemCount:
    case kLvmDeleteAllItems:
    case kLvmRedrawItems:
    case kLvmUpdate:
      // Asks for all the rows shown, whatever range the message named. The notices this sends come
      // back here as kWmNotify, which is not among the cases above, so the refresh does not start
      // itself again.
      RefreshShownRows(list);
      break;
    default:
      break;
  }
  return answer;
}

namespace {

LResult AnswerListMessage(WindowHandle list, std::uint32_t message, WParam wparam, LParam lparam) {
  // These numbers are registered at run time and cannot be case labels, so they are compared ahead
  // of the switch.
  if (message == ListViewRowClickMessage()) return RowClicked(list, ListIndex(wparam), lparam);
  if (message == ListViewHeaderClickMessage()) return HeaderClicked(list, ListIndex(wparam));
  if (message == ListViewDividerDragMessage()) return DividerMoved(list, ListIndex(wparam), static_cast<int>(lparam));
  if (message == ListViewDividerDoubleClickMessage()) return DividerMoved(list, ListIndex(wparam), std::nullopt);
  switch (message) {
    case kWmNotify:
      // Where NotifyList's own notices arrive once a subclass has let them through. The parent
      // gets the same record, so what it writes there, such as a cell's text, reaches the sender.
      return PassToParent(list, wparam, lparam);
    case kLvmInsertColumnW:
      return InsertColumn(list, ListIndex(wparam), reinterpret_cast<const ListViewColumn*>(lparam));
    case kLvmGetColumnW:
      return GetColumn(list, ListIndex(wparam), reinterpret_cast<ListViewColumn*>(lparam));
    case kLvmDeleteColumn: {
      bool deleted = false;
      ChangeList(list, [&](ListViewInfo& state) {
        if (!HasColumn(state, ListIndex(wparam))) return;
        state.columns.erase(state.columns.begin() + ListIndex(wparam));
        deleted = true;
      });
      return deleted ? 1 : 0;
    }
    case kLvmGetColumnWidth: {
      const std::optional<ListViewInfo> state = ListViewOf(list);
      return state && HasColumn(*state, ListIndex(wparam)) ? state->columns[wparam].width : 0;
    }
    case kLvmSetColumnWidth:
      return SetColumnWidth(list, ListIndex(wparam), static_cast<int>(lparam)) ? 1 : 0;
    case kLvmSetItemCount:
      SetItemCount(list, ListIndex(wparam));
      return 1;
    case kLvmDeleteAllItems:
      SetItemCount(list, 0);
      return 1;
    case kLvmRedrawItems:
    case kLvmUpdate:
      return 1;  // the rows shown are asked for again after the answer
    case kLvmGetItemCount: {
      const std::optional<ListViewInfo> state = ListViewOf(list);
      return state ? state->item_count : 0;
    }
    case kLvmGetSelectedCount: {
      const std::optional<ListViewInfo> state = ListViewOf(list);
      return state ? static_cast<LResult>(state->selected.size()) : 0;
    }
    case kLvmGetNextItem:
      return NextItem(list, ListIndex(wparam), lparam);
    case kLvmSetItemState:
      return SetItemState(list, ListIndex(wparam), reinterpret_cast<const ListViewItem*>(lparam)) ? 1 : 0;
    case kLvmGetItemState: {
      const std::optional<ListViewInfo> state = ListViewOf(list);
      return state ? static_cast<LResult>(StateOf(*state, ListIndex(wparam)) & static_cast<std::uint32_t>(lparam)) : 0;
    }
    case kLvmGetItemTextW:
      return GetItemText(list, ListIndex(wparam), reinterpret_cast<ListViewItem*>(lparam));
    default:
      // kWmSize ends here as well: its answer is 0, and its work is the refresh in
      // ListViewProcedure.
      return 0;
  }
}

}  // namespace

}  // namespace torven::platform::ui
