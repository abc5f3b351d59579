// The renderer: what it draws of a window tree, Japanese texts with real
// glyphs, and the PNG it writes.
#include "platform/ui/render/window_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/static_images.h"
#include "platform/ui/text_metrics.h"
#include "tests/platform/ui/test_menus.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::ui {
namespace {

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const std::vector<std::uint8_t>& png) {
  // A PNG opens with an 8-byte signature, then the length and type of the IHDR chunk, 4 bytes
  // each, so the width starts at byte 16 and the height at byte 20, high byte first. A width of
  // 280 is stored as 0, 0, 1, 24, that is 1 << 8 | 24.
  const auto word = [&](std::size_t at) { return int(png[at]) << 24 | int(png[at + 1]) << 16 | int(png[at + 2]) << 8 | int(png[at + 3]); };
  // Both numbers end at byte 24. Shorter data gives 0 by 0, which fails the size comparisons
  // instead of reading past the end.
  return png.size() < 24 ? std::pair{0, 0} : std::pair{word(16), word(20)};
}

// Gives each test a fresh dialog whose controls each stand for a case: a picture, a button, a
// hidden static, a text too long for one line and a class the renderer has no drawing for. Tests
// add controls with Child, draw the whole dialog and look the controls up by handle in the result.
class WindowRendererTest : public ::testing::Test {
 protected:
  WindowRendererTest() {
    dialog_ = OwnedWindow(*CreateWindow({u"#32770", u"撮影の実行", kWsPopup | kWsCaption | kWsVisible, 0, {300, 200, 580, 500}, 0, 0, 0}));
    picture_ = Child(kStaticClass, u"", kSsBitmap, {10, 10, 250, 210}, 1001);
    // The bitmap has exactly the size of its control, 250 - 10 by 210 - 10. Tests that replace the
    // picture use another width to tell the two apart.
    auto bitmap = std::make_shared<Bitmap>(240, 200, 1);
    bitmap->palette[1] = 0x204060;
    EXPECT_TRUE(SetControlImage(picture_, std::move(bitmap)).ok());
    button_ = Child(kButtonClass, u"キャンセル", kBsPushButton, {100, 230, 180, 255}, 2);
    hidden_ = Child(kStaticClass, u"", kSsBitmap, {10, 10, 250, 210}, 1002, false);
    text_ = Child(kStaticClass, u"OKボタンを押して認証装置に指を置いてください。", kSsLeft, {10, 10, 120, 80}, 1007);
    future_ = Child(u"msctls_trackbar32", u"", 0, {200, 200, 260, 220}, 9);
  }

  // The rect is relative to the dialog's client area, and style is added to the child and visible
  // bits. A window that could not be created is not handled here: the result is dereferenced at
  // once.
  WindowHandle Child(std::u16string_view class_name, std::u16string text, std::uint32_t style, Rect rect,
                     std::uint32_t id, bool visible = true) {
    const std::uint32_t shown = visible ? kWsVisible : 0;
    return *CreateWindow({std::u16string(class_name), std::move(text), kWsChild | shown | style, 0, rect, dialog_.Get(), 0, id});
  }

  // The one owner in the fixture. The handles below are the dialog's children and are destroyed
  // with it, so they need no release of their own.
  OwnedWindow dialog_;
  WindowHandle picture_ = 0, button_ = 0, hidden_ = 0, text_ = 0, future_ = 0;
};

TEST_F(WindowRendererTest, ItDrawsTheVisibleWindowsWithTheirTextsAndPicturesAtTheirPlaces) {
  const Result<Rendering> rendering = RenderWindow(dialog_.Get());
  ASSERT_TRUE(rendering.ok());
  // The drawing covers the whole window with its caption: 580 - 300 = 280 wide and 500 - 200 = 300
  // high.
  EXPECT_EQ(rendering->width, 280);
  EXPECT_EQ(rendering->height, 300);
  EXPECT_EQ(PngSize(rendering->png), (std::pair{280, 300}));

  const RenderedItem* frame = rendering->Find(dialog_.Get());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->text, u"撮影の実行");
  const RenderedItem* picture = rendering->Find(picture_);
  ASSERT_NE(picture, nullptr);
  // Items are placed from the drawing's top left corner, so a child's client coordinates move down
  // by the caption and not sideways.
  EXPECT_EQ(picture->rect, (Rect{10, 10 + kCaptionHeight, 250, 210 + kCaptionHeight}));
  EXPECT_EQ(picture->image_width, 240);
  EXPECT_EQ(picture->image_height, 200);
  EXPECT_EQ(rendering->Find(button_)->text, u"キャンセル");
  EXPECT_EQ(rendering->Find(text_)->text, u"OKボタンを押して認証装置に指を置いてください。");
  // The hidden static shares the picture's place and style, so only its missing visible bit can
  // keep it out.
  EXPECT_EQ(rendering->Find(hidden_), nullptr);
  EXPECT_EQ(rendering->Find(future_)->text, u"msctls_trackbar32") << "a class without a drawing still shows where it is";
  for (const RenderedItem& item : rendering->items) EXPECT_EQ(item.unknown_glyphs, 0) << "a font draws every character";
}

TEST_F(WindowRendererTest, APageDrawsOnlyItsControlsInPlace) {
  const WindowHandle page = Child(u"#32770", u"", 0, {20, 40, 200, 120}, 0);
  const WindowHandle prompt =
      *CreateWindow({std::u16string(kStaticClass), u"指を置いてください。", kWsChild | kWsVisible, 0, {5, 5, 150, 30}, page, 0, 7});
  const Result<Rendering> rendering = RenderWindow(dialog_.Get());
  ASSERT_TRUE(rendering.ok());
  ASSERT_NE(rendering->Find(page), nullptr);
  EXPECT_EQ(rendering->Find(page)->text, u"") << "not its class name, as an unknown control";
  ASSERT_NE(rendering->Find(prompt), nullptr);
  // Offsets add up through the page: 20 + 5 = 25 from the left and 40 + 5 = 45 from the top, then
  // the dialog's caption. The page was made without a caption, so it adds none.
  EXPECT_EQ(rendering->Find(prompt)->rect, (Rect{25, 45 + kCaptionHeight, 170, 70 + kCaptionHeight}));
}

TEST_F(WindowRendererTest, APngIsWrittenWholeOrNotAtAll) {
  const testing::ScopedMachineRoot scratch;
  const auto path = scratch.path() / "dialog.png";
  ASSERT_TRUE(SaveWindowPng(dialog_.Get(), path).ok());
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(PngSize(png), (std::pair{280, 300}));
  // The directory does not exist, and a failed save must not leave it behind either.
  EXPECT_FALSE(SaveWindowPng(dialog_.Get(), scratch.path() / "missing" / "dialog.png").ok());
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "missing"));
  // The path could be written, so the error can come only from the handle, which belongs to no
  // window.
  EXPECT_EQ(SaveWindowPng(0x7FFFFFF0, path).error(), kErrorInvalidWindowHandle);
  EXPECT_EQ(RenderWindow(0x7FFFFFF0).error(), kErrorInvalidWindowHandle);
}

TEST_F(WindowRendererTest, AListShowsItsHeaderAndTheRowsThatFitAsTheOwnerGaveThem) {
  // The owner answers each cell with its row's name and the column.
  const OwnedWindow owner(*CreateWindow({u"TestOwner", u"一覧", kWsPopup | kWsVisible, 0, {0, 0, 300, 120}, 0, 0, 0},
                                        [](WindowHandle, std::uint32_t message, WParam, LParam lparam) -> LResult {
    // The cast is made for every message, but ask is followed only once the message is known to be
    // kWmNotify. Swapping the two halves of the next condition would read through an lparam that
    // may not be a pointer.
    auto* ask = reinterpret_cast<NotifyListViewDispInfo*>(lparam);
    if (message != kWmNotify || ask->hdr.code != kLvnGetDispInfoW) return 0;
    // Even rows are named 山田 and odd ones bob, followed by the column's index: row 1, column 2 is
    // bob2. The drawn text thus tells which cell was asked for.
    const std::u16string text = std::u16string(ask->item.iItem % 2 == 0 ? u"山田" : u"bob") + char16_t(u'0' + ask->item.iSubItem);
    text.copy(ask->item.pszText, text.size());
    // The string's copy writes no terminator, so it is added by hand.
    ask->item.pszText[text.size()] = u'\0';
    return 0;
  }));
  const int room = kListViewHeaderHeight + 2 * kListViewRowHeight + 5;  // two rows and part of a third
  const WindowHandle list = *CreateWindow({std::u16string(kListViewClass), u"", kWsChild | kWsVisible | kLvsReport | kLvsOwnerData,
                                           0, {10, 10, 290, 10 + room}, owner.Get(), 0, 1066});
  // Index 9 lies past the end, so each column is added last and they become 0, 1 and 2. The middle
  // one has no width: it must not be drawn, yet ID must still be asked for as column 2, not 1.
  for (const auto& [title, width] : {std::pair{u"名前", 100}, std::pair{u"パスワード", 0}, std::pair{u"ID", 60}}) {
    ListViewColumn column;
    column.mask = kLvcfText | kLvcfWidth;
    column.pszText = const_cast<char16_t*>(title);
    column.cx = width;
    SendMessage(list, kLvmInsertColumnW, 9, reinterpret_cast<LParam>(&column));
  }
  SendMessage(list, kLvmSetItemCount, 5, 0);
  ASSERT_TRUE(SelectRows(list, {1}).ok());

  Result<Rendering> rendering = RenderWindow(owner.Get());
  ASSERT_TRUE(rendering.ok());
  const RenderedItem* item = rendering->Find(list);
  ASSERT_NE(item, nullptr);
  // The header comes first, with tabs between columns and a line break after each row. Three of
  // the five rows appear, since the third is partly in view, and nothing of column 1 does.
  EXPECT_EQ(item->text, u"名前\tID\n山田0\t山田2\nbob0\tbob2\n山田0\t山田2\n");
  EXPECT_EQ(item->unknown_glyphs, 0);
  // A shorter list and a taller window: the rows shown follow.
  SendMessage(list, kLvmSetItemCount, 1, 0);
  ASSERT_TRUE(SetWindowPos(list, 0, 0, 0, 280, 200, kSwpNoMove | kSwpNoZOrder).ok());
  rendering = RenderWindow(owner.Get());
  ASSERT_TRUE(rendering.ok());
  // There is now room for more rows, but only one item is left, so the count sets the limit and
  // not the height.
  EXPECT_EQ(rendering->Find(list)->text, u"名前\tID\n山田0\t山田2\n");
}

}  // namespace
}  // namespace torven::platform::ui

namespace torven::platform::ui {
namespace {

TEST_F(WindowRendererTest, InputControlsShowTheirTextsSelectionsAndPasswordMarks) {
  const WindowHandle user = Child(kEditClass, u"alice", 0, {10, 60, 200, 80}, 1502);
  // Four characters must come out as four marks; the item's text must not hold the password
  // itself.
  const WindowHandle password = Child(kEditClass, u"pa55", kEsPassword, {10, 90, 200, 110}, 1503);
  const WindowHandle domains = Child(kComboBoxClass, u"", kCbsDropDownList, {10, 120, 200, 140}, 1504);
  SendMessage(domains, kCbAddString, 0, reinterpret_cast<LParam>(u"PC01"));
  SendMessage(domains, kCbAddString, 0, reinterpret_cast<LParam>(u"CORP"));
  SendMessage(domains, kCbSetCurSel, 1, 0);
  const WindowHandle tabs = Child(kTabControlClass, u"", 0, {10, 150, 270, 200}, 1001);
  // As with the list's columns, index 9 puts each tab after the ones before it, so index 1
  // selected below is the second title.
  for (const char16_t* title : {u"ID+指静脈", u"指静脈"}) {
    TabItem item;
    item.mask = kTcifText;
    item.pszText = const_cast<char16_t*>(title);
    SendMessage(tabs, kTcmInsertItem, 9, reinterpret_cast<LParam>(&item));
  }
  SendMessage(tabs, kTcmSetCurSel, 1, 0);

  const Result<Rendering> rendering = RenderWindow(dialog_.Get());
  ASSERT_TRUE(rendering.ok());
  const struct {
    WindowHandle control;
    std::u16string shown;
  } cases[] = {{user, u"alice"}, {password, u"\u25CF\u25CF\u25CF\u25CF"}, {domains, u"CORP"}, {tabs, u"指静脈"}};
  // The combo box and the tab control each report only their selected entry, not the others they
  // hold.
  for (const auto& c : cases) {
    const RenderedItem* item = rendering->Find(c.control);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text, c.shown);
    EXPECT_EQ(item->unknown_glyphs, 0);
  }
}

}  // namespace
}  // namespace torven::platform::ui

namespace torven::platform::ui {
namespace {

TEST_F(WindowRendererTest, AStaticShowsTheBitmapOrIconItWasGivenByHandleAndGivesTheOldOneBack) {
  // The control is given this object's address as the handle and gives the same address back. The
  // picture is cleared again before the test ends, because the control outlives this local.
  ui::Picture logo;
  logo.width = 64;
  logo.height = 20;
  // Three bytes for each pixel: 64 * 20 * 3 = 3840.
  logo.rgb.assign(64 * 20 * 3, 0x80);
  // The answer is the handle held before. It is 0 although the control already has a picture,
  // because that one was set through SetControlImage and not by handle.
  EXPECT_EQ(SendMessage(picture_, kStmSetImage, kImageBitmap, reinterpret_cast<LParam>(&logo)), 0);
  const WindowHandle icon = Child(kStaticClass, u"", kSsIcon, {10, 220, 42, 252}, 1002);
  const HICON system_icon = LoadIcon(nullptr, kIdiWarning);
  ASSERT_NE(system_icon, nullptr);
  EXPECT_EQ(LoadIcon(nullptr, 12345), nullptr);
  SendMessage(icon, kStmSetImage, kImageIcon, reinterpret_cast<LParam>(system_icon));

  Result<Rendering> rendering = RenderWindow(dialog_.Get());
  ASSERT_TRUE(rendering.ok());
  EXPECT_EQ(rendering->Find(picture_)->image_width, 64) << "the handle's picture, not the template's";
  EXPECT_EQ(rendering->Find(icon)->image_width, 32);

  EXPECT_EQ(SendMessage(picture_, kStmGetImage, kImageBitmap, 0), reinterpret_cast<LParam>(&logo));
  // Passing 0 takes the handle's picture away and answers with it, as any replacement does.
  EXPECT_EQ(SendMessage(picture_, kStmSetImage, kImageBitmap, 0), reinterpret_cast<LParam>(&logo));
  rendering = RenderWindow(dialog_.Get());
  // 240 is the width of the fixture's bitmap: the handle's picture only covered it and did not
  // replace it.
  EXPECT_EQ(rendering->Find(picture_)->image_width, 240) << "cleared: the template's picture again";
}

}  // namespace
}  // namespace torven::platform::ui

namespace torven::platform::ui {
namespace {

TEST_F(WindowRendererTest, AnAmpersandUnderlinesTheNextCharacterUnlessAStaticAsksForItAsItIs) {
  // The expected mnemonic is the index of the underlined character in the text as shown, or -1 for
  // none. In the first case seven characters and the bracket come before S, hence 8. In A & B x y
  // the doubled mark has become one character, so x is at 6. A mark with nothing after it
  // vanishes, and a link's text loses its tags but keeps a lone ampersand.
  const struct {
    std::u16string_view class_name;
    std::u16string text;
    std::uint32_t style;
    std::u16string shown;
    int mnemonic;
  } cases[] = {
      {kButtonClass, u"シャットダウン(&S)...", kBsPushButton, u"シャットダウン(S)...", 8},
      {kButtonClass, u"&OK", kBsDefPushButton, u"OK", 0},
      {kButtonClass, u"A && B &x &y", kBsPushButton, u"A & B x y", 6},  // the first marked key only
      {kStaticClass, u"保存先&", kSsLeft, u"保存先", -1},
      {kStaticClass, u"A && &B", kSsLeft | kSsNoPrefix, u"A && &B", -1},
      {kSysLinkClass, u"<a>パスワードを忘れた</a> & <a href=\"x\">次へ</a>", 0, u"パスワードを忘れた & 次へ", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::Utf16ToUtf8Lossy(c.text));
    // Each case's control takes the same place and is destroyed at the end of its round, so that
    // the cases do not draw over one another.
    const WindowHandle control = Child(c.class_name, c.text, c.style, {10, 220, 270, 245}, 1100);
    const Result<Rendering> rendering = RenderWindow(dialog_.Get());
    ASSERT_TRUE(rendering.ok());
    EXPECT_EQ(rendering->Find(control)->text, c.shown);
    EXPECT_EQ(rendering->Find(control)->mnemonic, c.mnemonic);
    (void)DestroyWindow(control);
  }
}

TEST_F(WindowRendererTest, AButtonKeepsItsTextOnOneLineCentredAndCutAtItsEdgesWhileAStaticWraps) {
  const std::u16string words = u"このテキストはボタンの幅よりずっと長い一行です";
  // The button is 80 wide and 25 high. The label below has the same words and width but is 60
  // high, so the two differ by their class's way with long text and not by their width.
  const WindowHandle narrow = Child(kButtonClass, words, kBsPushButton, {100, 230, 180, 255}, 3);
  const WindowHandle label = Child(kStaticClass, words, kSsLeft, {10, 220, 90, 280}, 1008);
  const Result<Rendering> rendering = RenderWindow(dialog_.Get());
  ASSERT_TRUE(rendering.ok());

  const RenderedItem& button = *rendering->Find(narrow);
  EXPECT_GE(button.text_rect.top, button.rect.top) << "one line, inside the button's height";
  EXPECT_LE(button.text_rect.bottom, button.rect.bottom);
  // The text's rectangle is that of the whole line before it is cut, so it can be wider than the
  // button.
  EXPECT_GT(button.text_rect.Width(), button.rect.Width());
  EXPECT_NEAR(button.text_rect.left - button.rect.left, button.rect.right - button.text_rect.right, 1)
      << "cut alike at both ends";

  const RenderedItem& wrapped = *rendering->Find(label);
  EXPECT_EQ(wrapped.text_rect.left, wrapped.rect.left);
  EXPECT_EQ(wrapped.text_rect.right, wrapped.rect.right) << "wrapped within its width";
  // More than two lines high, where a text that did not wrap would take one.
  EXPECT_GT(wrapped.text_rect.Height(), 2 * kLineHeight);
}

}  // namespace
}  // namespace torven::platform::ui

namespace torven::platform::ui {
namespace {

// The items drawn of `class_name`, in drawing order.
std::vector<RenderedItem> Drawn(const Rendering& rendering, std::u16string_view class_name) {
  // The items are copied, so a result stays good after its rendering is gone or replaced. The menu
  // test relies on this when it compares the second popup with the bar from the first drawing.
  std::vector<RenderedItem> found;
  for (const RenderedItem& item : rendering.items) {
    if (item.class_name == class_name) found.push_back(item);
  }
  return found;
}

// A main window's menu bar, an open popup with its marks, and its toolbar
// with the strip's images, greyed where a button cannot be clicked.
TEST(MenuRendererTest, ItDrawsTheMenuBarAnOpenPopupAndTheToolbar) {
  // Declared before the thread, whose function uses it by reference, so that it is destroyed after
  // the thread object.
  menu_fixture::MenuOwner owner;
  DialogThread thread([&] { return owner.Show(); });
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  // Sets the radio mark on kBeepOff while its popup is still closed; it is read back when the
  // second popup is drawn.
  ASSERT_TRUE(CheckMenuRadioItem(GetMenu(dialog), menu_fixture::kBeepOn, menu_fixture::kBeepOff, menu_fixture::kBeepOff, kMfByCommand));
  ASSERT_TRUE(OpenMenuBarPopup(dialog, 0));
  Result<Rendering> rendering = RenderWindow(dialog);
  ASSERT_TRUE(rendering);

  const std::vector<RenderedItem> bar = Drawn(*rendering, kRenderedMenuBarItem);
  ASSERT_EQ(bar.size(), 3u);
  EXPECT_EQ(bar[1].text, u"ビープ音(B)");
  // The title's four characters and the bracket come before B, so the underlined one is at 5.
  EXPECT_EQ(bar[1].mnemonic, 5);
  EXPECT_EQ(bar[0].rect.top, kCaptionHeight);
  EXPECT_EQ(bar[1].rect.left, bar[0].rect.right);
  EXPECT_EQ(bar[0].unknown_glyphs, 0);

  const std::vector<RenderedItem> popup = Drawn(*rendering, kRenderedMenuItem);
  ASSERT_EQ(popup.size(), 2u) << "the separator draws no item";
  EXPECT_EQ(popup[0].text, u"終了(X)");
  EXPECT_FALSE(popup[0].greyed);
  EXPECT_EQ(popup[1].text, u"削除(D)");
  EXPECT_TRUE(popup[1].greyed);
  EXPECT_EQ(popup[0].rect.top, bar[0].rect.bottom + 2) << "under the bar, over the client area";
  EXPECT_GT(popup[1].rect.top, popup[0].rect.bottom) << "the separator between";
  const RenderedItem* list = rendering->Find(FindControl(dialog, menu_fixture::kMenuList));
  ASSERT_NE(list, nullptr);
  // The 50 is the list's own top within the client area, and the caption and the menu bar are
  // added to it.
  EXPECT_EQ(list->rect.top, kCaptionHeight + kMenuBarHeight + 50) << "the client area starts under the bar";
  // Items stand in drawing order, so the list having a lower index than the first popup item means
  // that the popup is painted later and covers it.
  EXPECT_LT(std::find_if(rendering->items.begin(), rendering->items.end(),
                         [&](const RenderedItem& item) { return item.window == list->window; }) - rendering->items.begin(),
            std::find_if(rendering->items.begin(), rendering->items.end(),
                         [](const RenderedItem& item) { return item.class_name == kRenderedMenuItem; }) - rendering->items.begin())
      << "the popup lies over the controls";

  const std::vector<RenderedItem> buttons = Drawn(*rendering, kRenderedToolbarButton);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_FALSE(buttons[0].greyed);
  EXPECT_TRUE(buttons[1].greyed) << "indeterminate";
  EXPECT_EQ(buttons[0].image_width, 16);
  // The toolbar's separator has no item either and shows only as the gap it leaves.
  EXPECT_EQ(buttons[1].rect.left - buttons[0].rect.right, kToolbarSeparatorWidth);

  ASSERT_TRUE(CloseMenu(dialog));
  ASSERT_TRUE(OpenMenuBarPopup(dialog, 1));
  rendering = RenderWindow(dialog);
  ASSERT_TRUE(rendering);
  const std::vector<RenderedItem> beep = Drawn(*rendering, kRenderedMenuItem);
  ASSERT_EQ(beep.size(), 2u);
  EXPECT_FALSE(beep[0].checked);
  // The popup lists the two choices in order, and the radio mark set at the start belongs to the
  // second.
  EXPECT_TRUE(beep[1].checked);
  EXPECT_EQ(beep[0].rect.left, bar[1].rect.left + 1) << "under its title";
  ASSERT_TRUE(CloseMenu(dialog));
  EXPECT_TRUE(Drawn(*RenderWindow(dialog), kRenderedMenuItem).empty()) << "a closed popup is not drawn";
  (void)PostMessage(dialog, kWmCommand, MakeCommandWParam(kIdCancel, 0), 0);
  // The dialog stays up until the posted Cancel command reaches it, and its result is that
  // command's id.
  EXPECT_EQ(thread.Result(), kIdCancel);
}

}  // namespace
}  // namespace torven::platform::ui
