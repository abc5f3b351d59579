// The list view ("SysListView32") in report view with owner data: the owner
// keeps the rows and tells their count (kLvmSetItemCount); a cell's text is
// asked of it by kLvnGetDispInfoW when someone reads the cell. The list
// keeps its columns, the selection (several rows unless kLvsSingleSel) and
// the focused row in the desktop's table, so any thread may read them
// (ListViewOf). The rows it shows (as many as its height holds, from the
// first) it asks of the owner when it changes (kLvmSetItemCount, its
// columns, kLvmRedrawItems, kLvmUpdate) and keeps, so a renderer draws
// them without waiting on the owner.
//
// The header is part of the list here, not a window of its own: its
// notices (kHdnBeginTrackW, kHdnDividerDblClickW) come from the list, as
// the list's own (kLvnColumnClick, kNmClick, kNmRClick) do. Each notice is
// sent to the list itself first, so a procedure wrapping the list's (a
// subclass) hears it and may refuse it by answering non-zero; the list's
// own procedure passes it on to the parent and answers what the parent does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

inline constexpr std::u16string_view kListViewClass = u"SysListView32";

// Styles.
inline constexpr std::uint32_t kLvsReport = 0x0001;
inline constexpr std::uint32_t kLvsSingleSel = 0x0004;
inline constexpr std::uint32_t kLvsShowSelAlways = 0x0008;  // the selection shows while the list has no focus
inline constexpr std::uint32_t kLvsOwnerData = 0x1000;

// LVCOLUMNW, by mask.
inline constexpr std::uint32_t kLvcfFmt = 0x0001;
inline constexpr std::uint32_t kLvcfWidth = 0x0002;
inline constexpr std::uint32_t kLvcfText = 0x0004;
inline constexpr std::uint32_t kLvcfSubItem = 0x0008;
struct ListViewColumn {
  std::uint32_t mask = 0;
  int fmt = 0;
  int cx = 0;
  char16_t* pszText = nullptr;  // a terminated text; for kLvmGetColumnW a buffer of cchTextMax characters
  int cchTextMax = 0;
  int iSubItem = 0;
};

// LVITEMW, by mask; states kLvisFocused and kLvisSelected.
inline constexpr std::uint32_t kLvifText = 0x0001;
inline constexpr std::uint32_t kLvifState = 0x0008;
inline constexpr std::uint32_t kLvisFocused = 0x0001;
inline constexpr std::uint32_t kLvisSelected = 0x0002;
struct ListViewItem {
  std::uint32_t mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  std::uint32_t state = 0;
  std::uint32_t stateMask = 0;
  char16_t* pszText = nullptr;  // a buffer of cchTextMax characters
  int cchTextMax = 0;
  int iImage = 0;
  LParam lParam = 0;
};

// Messages.
inline constexpr std::uint32_t kLvmGetItemCount = 0x1004;
inline constexpr std::uint32_t kLvmDeleteAllItems = 0x1009;
// wParam the row to search after (-1: from the start), lParam kLvniSelected
// or kLvniAll; the next such row, or -1.
inline constexpr std::uint32_t kLvmGetNextItem = 0x100C;
inline constexpr std::uint32_t kLvniAll = 0x0000;
inline constexpr std::uint32_t kLvniSelected = 0x0002;
inline constexpr std::uint32_t kLvmRedrawItems = 0x1015;     // wParam the first row, lParam the last
inline constexpr std::uint32_t kLvmDeleteColumn = 0x101C;     // wParam column; answers 1, or 0
inline constexpr std::uint32_t kLvmGetColumnWidth = 0x101D;   // wParam column; 0 outside
inline constexpr std::uint32_t kLvmSetColumnWidth = 0x101E;   // wParam column, lParam width; answers 1, or 0
// wParam the row (-1: all), lParam ListViewItem* with state and stateMask;
// answers 1, or 0 for a row outside the list.
inline constexpr std::uint32_t kLvmUpdate = 0x102A;           // wParam the row
inline constexpr std::uint32_t kLvmSetItemState = 0x102B;
inline constexpr std::uint32_t kLvmGetItemState = 0x102C;     // wParam row, lParam the mask
inline constexpr std::uint32_t kLvmSetItemCount = 0x102F;     // wParam the owner's row count
inline constexpr std::uint32_t kLvmGetSelectedCount = 0x1032;
inline constexpr std::uint32_t kLvmGetColumnW = 0x105F;       // wParam column, lParam ListViewColumn*
inline constexpr std::uint32_t kLvmInsertColumnW = 0x1061;    // wParam index, lParam ListViewColumn*; the index or -1
// wParam row, lParam ListViewItem* (iSubItem, pszText, cchTextMax); answers
// the length copied.
inline constexpr std::uint32_t kLvmGetItemTextW = 0x1073;

// Notices through kWmNotify.
inline constexpr std::uint32_t kNmClick = static_cast<std::uint32_t>(-2);
inline constexpr std::uint32_t kNmRClick = static_cast<std::uint32_t>(-5);
inline constexpr std::uint32_t kLvnColumnClick = static_cast<std::uint32_t>(-108);
inline constexpr std::uint32_t kLvnGetDispInfoW = static_cast<std::uint32_t>(-177);
inline constexpr std::uint32_t kHdnDividerDblClickW = static_cast<std::uint32_t>(-325);
inline constexpr std::uint32_t kHdnBeginTrackW = static_cast<std::uint32_t>(-326);

// NMLISTVIEW (kLvnColumnClick: iSubItem the column) and NMITEMACTIVATE
// (kNmClick, kNmRClick: iItem the row).
struct NotifyListView {
  NotifyHeader hdr;
  int iItem = -1;
  int iSubItem = 0;
  std::uint32_t uNewState = 0;
  std::uint32_t uOldState = 0;
  std::uint32_t uChanged = 0;
  std::int32_t ptAction[2] = {0, 0};
  LParam lParam = 0;
};
// NMLVDISPINFOW: the owner fills item.pszText (a buffer of cchTextMax).
struct NotifyListViewDispInfo {
  NotifyHeader hdr;
  ListViewItem item;
};
// NMHEADERW, without the item record: iItem the column.
struct NotifyHeaderControl {
  NotifyHeader hdr;
  int iItem = 0;
  int iButton = 0;
  void* pitem = nullptr;
};

// A list view's state now; nothing for no window (or no list view).
struct ListViewColumnInfo {
  std::u16string text;
  int width = 0;
};
struct ListViewInfo {
  std::vector<ListViewColumnInfo> columns;
  int item_count = 0;
  std::vector<int> selected;  // ascending
  int focused = -1;
  std::vector<std::vector<std::u16string>> shown;  // the cells of the rows shown, as the owner gave them
};
// How a list lays out its rows: the header's height, then one row each.
inline constexpr int kListViewHeaderHeight = 22;
inline constexpr int kListViewRowHeight = 18;
TORVEN_PLATFORM_API std::optional<ListViewInfo> ListViewOf(WindowHandle list);

// A cell's text as the list shows it: asked of the owner (kLvnGetDispInfoW).
// Owner's thread only, as any SendMessage that waits on it.
TORVEN_PLATFORM_API std::u16string ListViewCellText(WindowHandle list, int row, int column);

// The list's procedure: the class table's, and what a subclass passes on to.
TORVEN_PLATFORM_API LResult ListViewProcedure(WindowHandle list, std::uint32_t message, WParam wparam, LParam lparam);

// What a person does to a list, as messages its procedure gets (the
// driver's ClickRow and ClickHeader). wParam the row (row clicks: lParam
// the kRowClick flags) or the column; each answers 1 when done, 0 for a row
// or column outside the list or a step the list or its owner refused.
std::uint32_t ListViewRowClickMessage();
std::uint32_t ListViewHeaderClickMessage();
std::uint32_t ListViewDividerDragMessage();       // lParam the new width
std::uint32_t ListViewDividerDoubleClickMessage();
// Row click flags: with Ctrl held (adds or removes the row), or the right button.
inline constexpr LParam kRowClickControl = 1;
inline constexpr LParam kRowClickRight = 2;

}  // namespace torven::platform::ui
