// The edit, drop-down list and tab controls, driven as a person would on a
// parent window that records what its controls tell it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {
namespace {

// Commands and notifications are both reduced to a control id and a code, so a test can compare
// the whole sequence in one equality check.
struct Notice {
  std::uint32_t id;
  std::uint32_t code;
  bool operator==(const Notice&) const = default;
};

// Gives each test a visible parent window that logs the notices of its controls in order of
// arrival. A test creates controls with Control(), drives them, then compares notices_.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSpec spec;
    spec.class_name = u"TestParent";
    spec.style = kWsPopup | kWsVisible;
    spec.rect = {0, 0, 300, 200};
    parent_ = OwnedWindow(*CreateWindow(spec, [this](WindowHandle, std::uint32_t message, WParam wparam,
                                                      LParam lparam) -> LResult {
      // A command packs id and code into wparam, while a notification points to a header through
      // lparam; both end up in the same log.
      if (message == kWmCommand) notices_.push_back({CommandId(wparam), CommandCode(wparam)});
      if (message != kWmNotify) return 0;
      const auto* header = reinterpret_cast<const NotifyHeader*>(lparam);
      notices_.push_back({static_cast<std::uint32_t>(header->idFrom), header->code});
      // A nonzero answer to the "selection is changing" notice forbids the change, so a test
      // vetoes a tab pick by setting refuse_tab_change_. Other notices get 0.
      return header->code == kTcnSelChanging ? refuse_tab_change_ : 0;
    }));
  }

  // The id given here is the one that comes back in each Notice. The handle returned is a bare
  // one, not an OwnedWindow, and needs parent_ to exist.
  WindowHandle Control(std::u16string_view class_name, std::uint32_t id, std::uint32_t style = 0) {
    WindowSpec spec;
    spec.class_name = class_name;
    spec.style = kWsChild | kWsVisible | style;
    spec.parent = parent_.Get();
    spec.id = id;
    return *CreateWindow(spec);
  }

  OwnedWindow parent_;
  std::vector<Notice> notices_;
  LResult refuse_tab_change_ = 0;
};

LResult AddString(WindowHandle combo, const char16_t* text) {
  return SendMessage(combo, kCbAddString, 0, reinterpret_cast<LParam>(text));
}

TEST_F(ControlsTest, TypingStopsAtTheLimitReplacesTheTextAndTellsEveryChange) {
  const WindowHandle edit = Control(kEditClass, 1502);
  // With limit 5, typing "abcdefg" replaces "old" and stops at "abcde". Setting the text gives one
  // notice and the five accepted characters one each, six in all; "f" and "g" change nothing and
  // are not told.
  SendMessage(edit, kEmLimitText, 5, 0);
  EXPECT_EQ(SendMessage(edit, kEmGetLimitText, 0, 0), 5);
  ASSERT_TRUE(SetWindowText(edit, u"old").ok());
  ASSERT_TRUE(Type(edit, u"abcdefg").ok());
  EXPECT_EQ(TextOf(edit), u"abcde");
  // One notice for the text set, one per character that changed it.
  EXPECT_EQ(notices_, std::vector<Notice>(6, Notice{1502, kEnChange}));
  // Character 0x08 is backspace, which removes the last character instead of adding one.
  SendMessage(edit, kWmChar, 0x08, 0);
  EXPECT_EQ(TextOf(edit), u"abcd");
  // A limit of 0 does not forbid typing; it brings back the default limit.
  SendMessage(edit, kEmLimitText, 0, 0);
  EXPECT_EQ(SendMessage(edit, kEmGetLimitText, 0, 0), static_cast<LResult>(kEditDefaultLimit));
}

TEST_F(ControlsTest, APasswordEditKeepsWhatWasTyped) {
  const WindowHandle edit = Control(kEditClass, 1503, kEsPassword);
  ASSERT_TRUE(Type(edit, u"pa55").ok());
  EXPECT_EQ(TextOf(edit), u"pa55");
}

TEST_F(ControlsTest, OnlyAShownEnabledControlOfItsKindCanBeTypedIntoOrPicked) {
  const WindowHandle edit = Control(kEditClass, 1);
  const WindowHandle combo = Control(kComboBoxClass, 2, kCbsDropDownList);
  const WindowHandle button = Control(kButtonClass, 3);
  // With a single item, index 0 is valid and index 1 is the first one past the list.
  AddString(combo, u"x");
  struct Case {
    const char* what;
    std::function<Status()> act;
    Win32Error error;
  };
  // The order matters: the later cases hide the edit and disable the list for good, so the cases
  // that need them shown and enabled come first.
  const std::vector<Case> cases = {
      {"type into a button", [&] { return Type(button, u"a"); }, kErrorAccessDenied},
      {"pick in an edit", [&] { return Pick(edit, 0); }, kErrorAccessDenied},
      {"pick past the list", [&] { return Pick(combo, 1); }, kErrorAccessDenied},
      {"type into a hidden edit", [&] { (void)ShowWindow(edit, false); return Type(edit, u"a"); }, kErrorAccessDenied},
      {"pick in a disabled list", [&] { (void)EnableWindow(combo, false); return Pick(combo, 0); }, kErrorAccessDenied},
      {"type into no window", [&] { return Type(0x7FFFFFF0, u"a"); }, kErrorInvalidWindowHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(c.act().error(), c.error) << c.what;
  // A refused action must leave no trace, neither text in the edit nor a notice to the parent.
  EXPECT_EQ(TextOf(edit), u"");
  EXPECT_TRUE(notices_.empty());
}

TEST_F(ControlsTest, ADropDownListFindsSelectsAndKeepsItemData) {
  const WindowHandle combo = Control(kComboBoxClass, 1002, kCbsDropDownList);
  for (const char16_t* name : {u"WORKSTATION (このコンピュータ)", u"CORP", u"corp.example", u"LAB"}) {
    AddString(combo, name);
  }
  // Inserting at 1 moves the later items down: WORKSTATION 0, ALPHA 1, CORP 2, corp.example 3, LAB
  // 4. The indexes below rest on this order.
  EXPECT_EQ(SendMessage(combo, kCbInsertString, 1, reinterpret_cast<LParam>(u"ALPHA")), 1);
  EXPECT_EQ(SendMessage(combo, kCbGetCount, 0, 0), 5);
  EXPECT_EQ(SendMessage(combo, kCbSetItemData, 2, 7), 0);
  EXPECT_EQ(SendMessage(combo, kCbGetItemData, 2, 0), 7);
  // An index past the end gives kCbErr, which cannot be mistaken for the stored value 7.
  EXPECT_EQ(SendMessage(combo, kCbGetItemData, 9, 0), kCbErr);
  // Adding items selects none of them.
  EXPECT_EQ(SendMessage(combo, kCbGetCurSel, 0, 0), kCbErr);

  struct Case {
    std::uint32_t message;
    // The search begins with the item behind this index; -1 means from the top. Starting after 3,
    // "corp" is tried on item 4, then on 0 and 1, and is found at 2.
    std::intptr_t after;
    const char16_t* text;
    LResult found;
  };
  const Case cases[] = {
      {kCbFindString, -1, u"corp", 2},        // a prefix, ignoring case: the first from the start
      {kCbFindString, 2, u"corp", 3},         // searched after item 2
      {kCbFindString, 3, u"corp", 2},         // and round from the start
      {kCbFindStringExact, -1, u"corp", 2},   // the whole text only
      {kCbFindStringExact, -1, u"COR", kCbErr},
      {kCbFindString, -1, u"nowhere", kCbErr},
  };
  for (const Case& c : cases) {
    // The search texts are plain ASCII, so copying them unit by unit into a narrow string keeps
    // the failure message readable.
    EXPECT_EQ(SendMessage(combo, c.message, static_cast<WParam>(c.after), reinterpret_cast<LParam>(c.text)), c.found)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }

  EXPECT_EQ(SendMessage(combo, kCbSelectString, static_cast<WParam>(-1), reinterpret_cast<LParam>(u"lab")), 4);
  EXPECT_EQ(TextOf(combo), u"LAB");
  EXPECT_EQ(SendMessage(combo, kCbSelectString, static_cast<WParam>(-1), reinterpret_cast<LParam>(u"none")), kCbErr);
  EXPECT_EQ(SendMessage(combo, kCbGetCurSel, 0, 0), 4) << "a failed search keeps the selection";

  char16_t buffer[64] = {};
  // The length counts 12 characters without the terminator, so a caller's buffer needs room for
  // 13.
  EXPECT_EQ(SendMessage(combo, kCbGetLbTextLen, 3, 0), 12);
  EXPECT_EQ(SendMessage(combo, kCbGetLbText, 3, reinterpret_cast<LParam>(buffer)), 12);
  EXPECT_EQ(std::u16string(buffer), u"corp.example");

  // Deleting returns the number of items left, 4. ALPHA stood before the selected LAB, so the
  // selected index drops from 4 to 3 while the item stays the same.
  EXPECT_EQ(SendMessage(combo, kCbDeleteString, 1, 0), 4);
  EXPECT_EQ(SendMessage(combo, kCbGetCurSel, 0, 0), 3) << "the selection follows its item";
  EXPECT_TRUE(notices_.empty()) << "only a person's pick is told";
  // A reset clears items, selection and shown text together.
  SendMessage(combo, kCbResetContent, 0, 0);
  EXPECT_EQ(ListOf(combo)->items.size(), 0u);
  EXPECT_EQ(ListOf(combo)->selection, -1);
  EXPECT_EQ(TextOf(combo), u"");
}

TEST_F(ControlsTest, PickingInADropDownListSelectsAndTellsTheParent) {
  const WindowHandle combo = Control(kComboBoxClass, 2201, kCbsDropDownList);
  AddString(combo, u"シャットダウン");
  AddString(combo, u"再起動");
  ASSERT_TRUE(Pick(combo, 1).ok());
  EXPECT_EQ(SendMessage(combo, kCbGetCurSel, 0, 0), 1);
  EXPECT_EQ(TextOf(combo), u"再起動");
  // The exact comparison also shows that adding the two items and picking one gave a single
  // notice.
  EXPECT_EQ(notices_, (std::vector<Notice>{{2201, kCbnSelChange}}));
}

TEST_F(ControlsTest, ATabControlSelectsItsFirstTabAndAsksBeforeAPick) {
  const WindowHandle tab = Control(kTabControlClass, 1001);
  // Returns the index at which the tab was really placed, which may differ from the one asked for.
  const auto insert = [&](int index, const char16_t* title, LParam mode) {
    TabItem item;
    item.mask = kTcifText | kTcifParam;
    // The field is not const because the same structure also receives text, as the read further
    // down does.
    item.pszText = const_cast<char16_t*>(title);
    item.lParam = mode;
    return SendMessage(tab, kTcmInsertItem, static_cast<WParam>(index), reinterpret_cast<LParam>(&item));
  };
  EXPECT_EQ(insert(0, u"ID+指静脈", 0), 0);
  // Index 5 is past the end, so the tab is appended at 1. The next insertion at 1 pushes it to 2,
  // which is why reading tab 2 finds its value 2.
  EXPECT_EQ(insert(5, u"ID+パスワード", 2), 1);
  EXPECT_EQ(insert(1, u"指静脈", 1), 1);
  EXPECT_EQ(SendMessage(tab, kTcmGetCurSel, 0, 0), 0);
  EXPECT_EQ(SendMessage(tab, kTcmGetItemCount, 0, 0), 3);

  char16_t title[4] = {};
  TabItem read;
  read.mask = kTcifText | kTcifParam;
  read.pszText = title;
  // The size counts the terminator: a buffer of 4 holds the three characters "ID+" and a zero.
  read.cchTextMax = 4;
  ASSERT_EQ(SendMessage(tab, kTcmGetItem, 2, reinterpret_cast<LParam>(&read)), 1);
  EXPECT_EQ(read.lParam, 2);
  EXPECT_EQ(std::u16string(title), u"ID+") << "cut to the buffer, terminated";
  EXPECT_EQ(SendMessage(tab, kTcmGetItem, 3, reinterpret_cast<LParam>(&read)), 0);

  ASSERT_TRUE(Pick(tab, 2).ok());
  EXPECT_EQ(SendMessage(tab, kTcmGetCurSel, 0, 0), 2);
  // A pick asks first and reports afterwards. The automatic selection of the first tab left no
  // notice, or the log would be longer.
  EXPECT_EQ(notices_, (std::vector<Notice>{{1001, kTcnSelChanging}, {1001, kTcnSelChange}}));

  notices_.clear();
  refuse_tab_change_ = 1;
  // The veto turns the pick into an error: tab 2 stays selected and the closing change notice is
  // not sent.
  EXPECT_EQ(Pick(tab, 0).error(), kErrorAccessDenied);
  EXPECT_EQ(SendMessage(tab, kTcmGetCurSel, 0, 0), 2);
  EXPECT_EQ(notices_, (std::vector<Notice>{{1001, kTcnSelChanging}}));

  notices_.clear();
  // Selecting by message returns the previous index, 2, and neither asks nor tells the parent.
  EXPECT_EQ(SendMessage(tab, kTcmSetCurSel, 1, 0), 2);
  EXPECT_EQ(SendMessage(tab, kTcmDeleteItem, 1, 0), 1);
  // Deleting the selected tab leaves nothing selected; no neighbour takes its place.
  EXPECT_EQ(SendMessage(tab, kTcmGetCurSel, 0, 0), -1) << "its selected tab went";
  EXPECT_EQ(SendMessage(tab, kTcmDeleteAllItems, 0, 0), 1);
  EXPECT_EQ(SendMessage(tab, kTcmGetItemCount, 0, 0), 0);
  EXPECT_TRUE(notices_.empty());
}

}  // namespace
}  // namespace torven::platform::ui
