// The item lists of combo boxes and tab controls.
#include "platform/ui/list_items.h"

#include "platform/text.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

// Callers here drop the result: they preset their own answer to failure and let `change` overwrite
// it, so a `change` that never runs reads as a failure.
bool ChangeState(WindowHandle control, const std::function<void(ControlState&)>& change) {
  return WindowTable::Get().Change(control, [&](WindowRecord& record) { change(record.control); });
}

bool InList(const ControlState& state, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < state.items.size();
}

}  // namespace

std::optional<ListInfo> ListOf(WindowHandle control) {
  std::optional<ListInfo> list;
  WindowTable::Get().Read(control, [&](const WindowRecord& record) {
    // A copy, so the caller can walk the items after the table is released; later changes do not
    // show in it.
    list = ListInfo{record.control.items, record.control.selection};
  });
  return list;
}

int InsertListItem(WindowHandle control, int index, ListItem item) {
  int inserted = -1;
  ChangeState(control, [&](ControlState& state) {
    if (!InList(state, index)) index = static_cast<int>(state.items.size());
    state.items.insert(state.items.begin() + index, std::move(item));
    // Keeps the same item selected: with selection 2, an insert at 1 makes it 3. No selection (-1)
    // stays, as `index` is 0 or more by now.
    if (state.selection >= index) ++state.selection;
    inserted = index;
  });
  return inserted;
}

bool DeleteListItem(WindowHandle control, int index) {
  bool deleted = false;
  ChangeState(control, [&](ControlState& state) {
    if (!InList(state, index)) return;
    state.items.erase(state.items.begin() + index);
    if (state.selection == index) state.selection = -1;
    // After the line above, a deleted selection is -1 and fails this test. With selection 3,
    // deleting 1 gives 2.
    if (state.selection > index) --state.selection;
    deleted = true;
  });
  return deleted;
}

void ClearListItems(WindowHandle control) {
  ChangeState(control, [](ControlState& state) {
    state.items.clear();
    state.selection = -1;
  });
}

std::optional<int> SelectListItem(WindowHandle control, int index) {
  std::optional<int> before;
  ChangeState(control, [&](ControlState& state) {
    before = state.selection;
    state.selection = InList(state, index) ? index : -1;
    // An index outside the list has already cleared the selection above; the empty answer only
    // tells the caller that the index was wrong.
    if (index != -1 && !InList(state, index)) before.reset();
  });
  return before;
}

bool SetListItemData(WindowHandle control, int index, LParam data) {
  bool set = false;
  ChangeState(control, [&](ControlState& state) {
    if (!InList(state, index)) return;
    state.items[static_cast<std::size_t>(index)].data = data;
    set = true;
  });
  return set;
}

int FindListItem(WindowHandle control, int after, std::u16string_view text, bool whole) {
  const std::optional<ListInfo> list = ListOf(control);
  if (!list || list->items.empty()) return -1;
  const int count = static_cast<int>(list->items.size());
  // With 5 items and `after` 4, `start` is 5 and the modulo below turns it into 0. The loop takes
  // `count` steps, so the item at `after` is itself tried, last.
  const int start = after < 0 || after >= count ? 0 : after + 1;
  for (int step = 0; step < count; ++step) {
    const int index = (start + step) % count;
    const std::u16string_view item = list->items[static_cast<std::size_t>(index)].text;
    const std::u16string_view compared = whole ? item : item.substr(0, text.size());
    if ((whole || item.size() >= text.size()) && text::EqualsIgnoringAsciiCase(compared, text)) return index;
  }
  return -1;
}

}  // namespace torven::platform::ui
