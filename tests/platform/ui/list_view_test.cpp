// The list view in report view with owner data, driven as a person would:
// the parent answers for the cells and records the notices, and a list
// made with a wrapping procedure (a subclass) refuses what it must.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/list_view.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {
namespace {

// Drives a report-style list view by messages and by driver calls, then checks both the state of
// the list and what its parent was told. The parent's procedure hands each WM_NOTIFY to Heard,
// which answers a request for cell text from cell_ or adds a ListNotice to notices_. Tests make
// their lists with List, act on them and compare notices_ as a whole, so the order and number of
// notices matter as much as their content. Where one step is to be judged alone, notices_ has to
// be cleared before it.
struct ListNotice {
  std::uint32_t code;
  int index;  // the row, or the column for header notices
  bool operator==(const ListNotice&) const = default;
};

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSpec spec;
    spec.class_name = u"TestParent";
    spec.style = kWsPopup | kWsVisible;
    spec.rect = {0, 0, 400, 300};
    // Messages other than WM_NOTIFY are answered with 0 here and are not passed on to a default
    // procedure.
    parent_ = OwnedWindow(*CreateWindow(spec, [this](WindowHandle, std::uint32_t message, WParam, LParam lparam) {
      return message == kWmNotify ? Heard(*reinterpret_cast<NotifyHeader*>(lparam)) : 0;
    }));
  }

  // The code in the header tells which larger structure it is the start of, so each cast has to
  // stay behind the test of that code. Requests for text are answered and not recorded, which
  // keeps notices_ free of entries that depend on how often the list asks for a cell.
  LResult Heard(NotifyHeader& header) {
    if (header.code == kLvnGetDispInfoW) {
      ListViewItem& item = reinterpret_cast<NotifyListViewDispInfo&>(header).item;
      const std::u16string text = cell_(item.iItem, item.iSubItem);
      // Both lines use the same bound, which leaves room for the closing null. With cchTextMax 3
      // the text "r1c0" is cut to "r1" and the null goes to index 2. The buffer must hold at least
      // one character.
      text.copy(item.pszText, std::min<std::size_t>(text.size(), item.cchTextMax - 1));
      item.pszText[std::min<std::size_t>(text.size(), item.cchTextMax - 1)] = u'\0';
      return 0;
    }
    if (header.code == kHdnBeginTrackW || header.code == kHdnDividerDblClickW) {
      notices_.push_back({header.code, reinterpret_cast<NotifyHeaderControl&>(header).iItem});
    } else {
      const auto& list = reinterpret_cast<NotifyListView&>(header);
      // A column click names its column in iSubItem, while the other notices handled here name
      // their row in iItem.
      notices_.push_back({header.code, header.code == kLvnColumnClick ? list.iSubItem : list.iItem});
    }
    return 0;
  }

  // A list of `rows` rows and the columns named, each `width` wide (the
  // last ones 0 when `hidden`), optionally wrapped by `subclass`.
  WindowHandle List(int rows, std::vector<std::u16string> columns, std::uint32_t style = 0,
                    WindowProcedure subclass = {}, int hidden = 0) {
    WindowSpec spec;
    spec.class_name = std::u16string(kListViewClass);
    // Owner data is part of every list made here, so the rows have no text of their own and the
    // list has to ask for it.
    spec.style = kWsChild | kWsVisible | kLvsReport | kLvsOwnerData | style;
    spec.parent = parent_.Get();
    spec.id = 1066;
    const WindowHandle list = *CreateWindow(spec, std::move(subclass));
    for (std::size_t at = 0; at < columns.size(); ++at) {
      ListViewColumn column;
      column.mask = kLvcfText | kLvcfWidth;
      // The columns were taken by value, so pszText can point into this function's own writable
      // strings.
      column.pszText = columns[at].data();
      // The last `hidden` columns get width 0. With three columns and hidden 1, only index 2 meets
      // 2 + 1 >= 3.
      column.cx = at + hidden >= columns.size() ? 0 : 80;
      // The answer to an insert is the index the column got, so this also checks that the columns
      // stand in the order given.
      EXPECT_EQ(SendMessage(list, kLvmInsertColumnW, at, reinterpret_cast<LParam>(&column)), static_cast<LResult>(at));
    }
    SendMessage(list, kLvmSetItemCount, rows, 0);
    return list;
  }

  // Walks the selection with the list's own search. Starting at -1 lets row 0 be found, and each
  // answer is the start of the next search. For rows 1, 3 and 4 the answers are 1, 3, 4 and then
  // -1, which ends the loop.
  std::vector<int> Selected(WindowHandle list) {
    std::vector<int> rows;
    for (LResult row = -1; (row = SendMessage(list, kLvmGetNextItem, row, kLvniSelected)) != -1;) {
      rows.push_back(static_cast<int>(row));
    }
    return rows;
  }

  OwnedWindow parent_;
  std::vector<ListNotice> notices_;
  // Names a cell by its place, so row 2, column 1 reads "r2c1". Row and column are written as one
  // digit each, so this suits indexes 0 to 9 only. Tests put another function here to change what
  // the owner answers.
  std::function<std::u16string(int, int)> cell_ = [](int row, int column) {
    return u"r" + std::u16string(1, static_cast<char16_t>(u'0' + row)) + u"c" +
           std::u16string(1, static_cast<char16_t>(u'0' + column));
  };
};

// Reads a cell by message, with the row in wParam and the column in iSubItem. The result is cut to
// the length the list returns, so the unused zeros of the buffer do not enter the comparison.
std::u16string ReadCell(WindowHandle list, int row, int column, int capacity = 64) {
  std::u16string buffer(static_cast<std::size_t>(capacity), u'\0');
  ListViewItem item;
  item.iSubItem = column;
  item.pszText = buffer.data();
  item.cchTextMax = capacity;
  const LResult length = SendMessage(list, kLvmGetItemTextW, row, reinterpret_cast<LParam>(&item));
  return buffer.substr(0, static_cast<std::size_t>(length));
}

TEST_F(ListViewTest, CellsAreAskedOfTheOwnerAndOnlyForCellsThatExist) {
  const WindowHandle list = List(3, {u"Name", u"Domain"});
  EXPECT_EQ(ReadCell(list, 2, 1), u"r2c1");
  EXPECT_EQ(ListViewCellText(list, 0, 0), u"r0c0");
  EXPECT_EQ(ReadCell(list, 1, 0, 3), u"r1");  // cut to the caller's buffer
  EXPECT_EQ(ReadCell(list, 3, 0), u"");       // past the rows
  EXPECT_EQ(ReadCell(list, 0, 2), u"");       // past the columns
  EXPECT_EQ(SendMessage(list, kLvmGetItemCount, 0, 0), 3);
  // An owner answering with a text of its own instead of the buffer.
  static const char16_t kOwn[] = u"own";
  // With the parent answering nothing, the text "own" can only come from the subclass below.
  cell_ = [](int, int) { return std::u16string(); };
  const WindowHandle pointing = List(1, {u"A"}, 0, [](WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
    // The cast is made for every message, but the pointer is followed only once the message is
    // known to be WM_NOTIFY; the order of the && keeps it so.
    auto* ask = reinterpret_cast<NotifyListViewDispInfo*>(lparam);
    if (message == kWmNotify && ask->hdr.code == kLvnGetDispInfoW) {
      // The list has to follow the changed pointer instead of reading the buffer it offered. The
      // text is static, so it outlives the call.
      ask->item.pszText = const_cast<char16_t*>(kOwn);
      return LResult{0};
    }
    return ListViewProcedure(window, message, wparam, lparam);
  });
  EXPECT_EQ(ListViewCellText(pointing, 0, 0), u"own");
  EXPECT_TRUE(notices_.empty());
}

TEST_F(ListViewTest, ColumnsKeepTextAndWidthAndZeroWidthColumns) {
  const WindowHandle list = List(0, {u"Name", u"Key", u"Hidden"}, 0, {}, 1);
  const std::optional<ListViewInfo> info = ListViewOf(list);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->columns.size(), 3u);
  EXPECT_EQ(info->columns[1].text, u"Key");
  EXPECT_EQ(SendMessage(list, kLvmGetColumnWidth, 0, 0), 80);
  EXPECT_EQ(SendMessage(list, kLvmGetColumnWidth, 2, 0), 0);
  // A negative width is accepted, hence the 1, but stored as 0.
  EXPECT_EQ(SendMessage(list, kLvmSetColumnWidth, 0, -5), 1);
  EXPECT_EQ(SendMessage(list, kLvmGetColumnWidth, 0, 0), 0);  // never below nothing
  // The list has columns 0 to 2, so index 3 is the first one to be refused.
  EXPECT_EQ(SendMessage(list, kLvmSetColumnWidth, 3, 10), 0);
  char16_t text[4] = {};
  ListViewColumn column;
  column.mask = kLvcfText | kLvcfWidth;
  column.pszText = text;
  // Four characters hold three letters and the null, so "Hidden" comes back as "Hid".
  column.cchTextMax = 4;
  EXPECT_EQ(SendMessage(list, kLvmGetColumnW, 2, reinterpret_cast<LParam>(&column)), 1);
  EXPECT_EQ(std::u16string(text), u"Hid");
  EXPECT_EQ(SendMessage(list, kLvmDeleteColumn, 0, 0), 1);
  // Deleting column 0 moves the others down by one, and "Key" becomes the first.
  EXPECT_EQ(ListViewOf(list)->columns.front().text, u"Key");
  EXPECT_FALSE(ListViewOf(parent_.Get()));  // no list view
}

TEST_F(ListViewTest, ClicksSelectSeveralRowsAndTellTheParent) {
  const WindowHandle list = List(5, {u"Name"});
  ASSERT_TRUE(SelectRows(list, {1, 3, 4}).ok());
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(SendMessage(list, kLvmGetSelectedCount, 0, 0), 3);
  // The row clicked last has the focus as well as being selected.
  EXPECT_EQ(SendMessage(list, kLvmGetItemState, 4, kLvisFocused | kLvisSelected), kLvisFocused | kLvisSelected);
  EXPECT_EQ(notices_, (std::vector<ListNotice>{{kNmClick, 1}, {kNmClick, 3}, {kNmClick, 4}}));
  // Ctrl on a selected row takes it out; a plain click starts afresh.
  ASSERT_TRUE(SelectRows(list, {0, 0}).ok());
  // The first click drops rows 1, 3 and 4 and selects row 0; the second takes row 0 out again, so
  // nothing is left.
  EXPECT_TRUE(Selected(list).empty());
  ASSERT_TRUE(SelectRows(list, {2}).ok());
  EXPECT_EQ(Selected(list), std::vector<int>{2});
  // A right click on a selected row keeps the selection; elsewhere it selects the row.
  ASSERT_TRUE(SelectRows(list, {2, 3}).ok());
  // Drops the left clicks made so far, so that the comparison below sees the two right clicks
  // alone.
  notices_.clear();
  ASSERT_TRUE(RightClickRow(list, 3).ok());
  EXPECT_EQ(Selected(list), (std::vector<int>{2, 3}));
  ASSERT_TRUE(RightClickRow(list, 0).ok());
  EXPECT_EQ(Selected(list), std::vector<int>{0});
  EXPECT_EQ(notices_, (std::vector<ListNotice>{{kNmRClick, 3}, {kNmRClick, 0}}));
  // Fewer rows drop the selection past them; -1 sets every row.
  ListViewItem all;
  all.state = kLvisSelected;
  all.stateMask = kLvisSelected;
  EXPECT_EQ(SendMessage(list, kLvmSetItemState, static_cast<WParam>(-1), reinterpret_cast<LParam>(&all)), 1);
  EXPECT_EQ(SendMessage(list, kLvmGetSelectedCount, 0, 0), 5);
  SendMessage(list, kLvmSetItemCount, 2, 0);
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 1}));
  // Two rows are left, 0 and 1, so row 2 can no longer be given a state.
  EXPECT_EQ(SendMessage(list, kLvmSetItemState, 2, reinterpret_cast<LParam>(&all)), 0);
}

TEST_F(ListViewTest, ASingleSelectionListKeepsOneRow) {
  const WindowHandle list = List(3, {u"Name"}, kLvsSingleSel);
  ASSERT_TRUE(SelectRows(list, {0, 2}).ok());
  // The second click would add a row in an ordinary list; here it replaces row 0.
  EXPECT_EQ(Selected(list), std::vector<int>{2});
  ListViewItem one;
  one.state = kLvisSelected;
  one.stateMask = kLvisSelected;
  // The limit holds for a state set by message too, not just for clicks: row 1 takes the place of
  // row 2.
  EXPECT_EQ(SendMessage(list, kLvmSetItemState, 1, reinterpret_cast<LParam>(&one)), 1);
  EXPECT_EQ(Selected(list), std::vector<int>{1});
}

TEST_F(ListViewTest, HeaderClicksAndDividersTellTheParent) {
  const WindowHandle list = List(2, {u"Name", u"A much longer title"});
  ASSERT_TRUE(ClickHeader(list, 1).ok());
  ASSERT_TRUE(DragDivider(list, 0, 120).ok());
  EXPECT_EQ(SendMessage(list, kLvmGetColumnWidth, 0, 0), 120);
  ASSERT_TRUE(DoubleClickDivider(list, 1).ok());
  // Fitted to the widest text, here the title.
  const LResult fitted = SendMessage(list, kLvmGetColumnWidth, 1, 0);
  EXPECT_GT(fitted, 80);
  // Forty letters are wider than the title of nineteen, so the second fitting must grow the column
  // if the cells are measured along with the title.
  cell_ = [](int, int) { return std::u16string(40, u'x'); };
  ASSERT_TRUE(DoubleClickDivider(list, 1).ok());
  EXPECT_GT(SendMessage(list, kLvmGetColumnWidth, 1, 0), fitted);
  EXPECT_EQ(notices_, (std::vector<ListNotice>{{kLvnColumnClick, 1},
                                           {kHdnBeginTrackW, 0},
                                           {kHdnDividerDblClickW, 1},
                                           {kHdnDividerDblClickW, 1}}));
}

TEST_F(ListViewTest, ASubclassRefusesWideningHiddenColumnsAndClicks) {
  // Captured by reference, so setting it later changes how the running subclass answers.
  bool refuse_clicks = false;
  WindowHandle list = 0;
  list = List(2, {u"Name", u"Hidden"}, 0,
              [&](WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) -> LResult {
                if (message == kWmNotify) {
                  const auto& header = *reinterpret_cast<const NotifyHeaderControl*>(lparam);
                  // The width is asked of the same window, so this procedure is entered again.
                  // That inner message is not WM_NOTIFY and goes straight to ListViewProcedure,
                  // which ends the recursion.
                  const bool hidden_column = SendMessage(window, kLvmGetColumnWidth, header.iItem, 0) == 0;
                  const bool header_notice = header.hdr.code == kHdnBeginTrackW || header.hdr.code == kHdnDividerDblClickW;
                  // A nonzero answer refuses the step. The notice ends here, since
                  // ListViewProcedure, which would pass it to the parent, is not called.
                  if (header_notice && hidden_column) return 1;
                  if (refuse_clicks && (header.hdr.code == kNmClick || header.hdr.code == kLvnColumnClick)) return 1;
                }
                return ListViewProcedure(window, message, wparam, lparam);
              },
              1);
  EXPECT_EQ(DragDivider(list, 1, 50).error(), kErrorAccessDenied);
  EXPECT_EQ(DoubleClickDivider(list, 1).error(), kErrorAccessDenied);
  EXPECT_EQ(SendMessage(list, kLvmGetColumnWidth, 1, 0), 0);
  ASSERT_TRUE(DragDivider(list, 0, 50).ok());
  // Only the drag of the visible column got through; the two refused steps on column 1 left no
  // trace with the parent.
  EXPECT_EQ(notices_, (std::vector<ListNotice>{{kHdnBeginTrackW, 0}}));
  // Refused notices never reach the parent; the click still selects.
  notices_.clear();
  refuse_clicks = true;
  ASSERT_TRUE(SelectRows(list, {1}).ok());
  ASSERT_TRUE(ClickHeader(list, 0).ok());
  EXPECT_EQ(Selected(list), std::vector<int>{1});
  EXPECT_TRUE(notices_.empty());
}

TEST_F(ListViewTest, OnlyAShownEnabledListWithThatRowOrColumnTakesAStep) {
  const WindowHandle list = List(2, {u"Name"});
  WindowSpec spec;
  spec.class_name = u"Button";
  spec.style = kWsChild | kWsVisible;
  spec.parent = parent_.Get();
  const WindowHandle button = *CreateWindow(spec);
  struct Case {
    const char* what;
    std::function<Status()> act;
    Win32Error error;
  };
  // The cases share one list and run in this order. The hidden case first enables the list that
  // the case before it disabled, so that its refusal can only come from the list being hidden. A
  // case put after these two would meet a hidden list.
  const std::vector<Case> cases = {
      {"a row past the list", [&] { return SelectRows(list, {0, 2}); }, kErrorAccessDenied},
      {"a negative row", [&] { return RightClickRow(list, -1); }, kErrorAccessDenied},
      {"a column past the header", [&] { return ClickHeader(list, 1); }, kErrorAccessDenied},
      {"a divider past the header", [&] { return DoubleClickDivider(list, 1); }, kErrorAccessDenied},
      {"no rows", [&] { return SelectRows(list, {}); }, kErrorInvalidParameter},
      {"no list view", [&] { return ClickHeader(button, 0); }, kErrorAccessDenied},
      {"no window", [&] { return SelectRows(0x7FFFFFF0, {0}); }, kErrorInvalidWindowHandle},
      {"a disabled list", [&] { (void)EnableWindow(list, false); return ClickHeader(list, 0); }, kErrorAccessDenied},
      {"a hidden list", [&] { (void)EnableWindow(list, true); (void)ShowWindow(list, false); return SelectRows(list, {0}); },
       kErrorAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(c.act().error(), c.error) << c.what;
  // Only the first click of the refused selection came through.
  EXPECT_EQ(notices_, (std::vector<ListNotice>{{kNmClick, 0}}));
}

}  // namespace
}  // namespace torven::platform::ui
