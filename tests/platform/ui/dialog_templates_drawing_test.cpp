// The dialogs the logon modules and the provider show, each drawn as a
// person sees it: no control is drawn over a neighbour the template keeps
// apart, a control drawn over another lies on it (a tab's page), a
// one-line control's text stays within its height, its "&" marks unshown,
// and every line of a static's text shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "logon/resources/logon_resources.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "veinprovider/guide_ui/guide_resources.h"

namespace torven::platform::ui {
namespace {

// The comparisons are strict, so rectangles that only share an edge do not overlap: with one
// ending at 10 and the next starting at 10, 10 < 10 is false.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Shared edges count as inside, so a rectangle contains itself.
bool Contains(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// What shows of a control: a child is seen only inside its parent.
Rect Seen(const Rendering& rendering, const RenderedItem& item, WindowHandle parent) {
  // The rendering must hold an item for the parent, since the result of Find is used unchecked. A
  // child wholly outside its parent gets an inverted rectangle, for example left 120 and right 100
  // in a parent 100 wide, and so overlaps no sibling cut to the same parent.
  const Rect& outer = rendering.Find(parent)->rect;
  return Rect{std::max(item.rect.left, outer.left), std::max(item.rect.top, outer.top),
              std::min(item.rect.right, outer.right), std::min(item.rect.bottom, outer.bottom)};
}

// Ends the dialog with the id of whichever command arrives and reports that one message as
// handled.
LResult EndOnCommand(WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) {
  if (message != kWmCommand) return 0;
  (void)EndDialog(dialog, CommandId(wparam));
  return 1;
}

// `name` labels the failures of one dialog; `show` blocks its caller until the dialog has ended
// and gives its result.
struct ShownDialog {
  std::string name;
  std::function<LResult()> show;
};

// Gives fifteen entries: seven templates of the logon set, six of the guide set and two message
// boxes.
std::vector<ShownDialog> DialogsShown() {
  std::vector<ShownDialog> dialogs;
  // The stored callable refers to the resource set and copies only the id, so the set must live
  // until the dialog has been shown and ended.
  const auto from = [&](const std::string& module, const ResourceSet& resources, std::uint32_t id) {
    dialogs.push_back({module + " " + std::to_string(id), [&resources, id] {
                         return DialogBoxParam(resources, id, 0, EndOnCommand, 0);
                       }});
  };
  for (const std::uint32_t id : {1000u, 1001u, 1002u, 1003u, 2000u, 2200u, 3000u}) from("logon", logon::GinaResources(), id);
  for (const std::uint32_t id : {101u, 102u, 122u, 123u, 124u, 126u}) {
    from("guide", veinprovider::guide_ui::GuideResources(), id);
  }
  dialogs.push_back({"message box", [] {
                       return MessageBox(0, u"指の登録が完了しました。登録した指で認証できることを確かめてください。",
                                         u"指の登録", kMbOk | kMbIconInformation);
                     }});
  dialogs.push_back({"question box", [] {
                       return MessageBox(0, u"認証方式が変更されました。\n今すぐ再起動しますか？", u"確認",
                                         kMbYesNoCancel | kMbIconQuestion | kMbDefButton2);
                     }});
  return dialogs;
}

// Checks each dialog in two passes over its rendering, first the pairs of sibling controls and
// then the text of each control, and ends it before the next is shown.
TEST(DialogTemplatesDrawingTest, NoControlIsDrawnOverANeighbourItDoesNotLieOn) {
  for (const ShownDialog& shown : DialogsShown()) {
    SCOPED_TRACE(shown.name);
    // `show` does not return while the dialog is up, so it runs on a thread of its own and this
    // one looks at the window from outside.
    DialogThread thread(shown.show);
    const WindowHandle dialog = thread.WaitForWindow();
    ASSERT_NE(dialog, 0u);
    const Result<Rendering> rendering = RenderWindow(dialog);
    ASSERT_TRUE(rendering.ok());
    const std::vector<RenderedItem>& items = rendering->items;
    for (std::size_t a = 0; a < items.size(); ++a) {
      // Starting at a + 1 takes each pair once and never compares a control with itself.
      for (std::size_t b = a + 1; b < items.size(); ++b) {
        const auto first = GetWindowInfo(items[a].window);
        const auto second = GetWindowInfo(items[b].window);
        ASSERT_TRUE(first && second);
        // Only children of the same parent are neighbours. A control always lies over its own
        // parent, and top-level windows have no parent to be cut to.
        if (first->parent != second->parent || first->parent == 0) continue;
        const Rect seen_a = Seen(*rendering, items[a], first->parent);
        const Rect seen_b = Seen(*rendering, items[b], first->parent);
        if (!Overlap(seen_a, seen_b)) continue;
        // Two conditions allow an overlap: the windows' own rectangles overlap, and what shows of
        // one lies wholly within the other. A page at {10, 30, 190, 190} on a tab at {0, 0, 200,
        // 200} passes. Controls at {0, 0, 100, 20} and {90, 0, 150, 20} fail, since neither holds
        // the other. A control drawn larger than its window, over a neighbour set apart from it,
        // fails too.
        const bool placed_on =
            Overlap(first->rect, second->rect) && (Contains(seen_a, seen_b) || Contains(seen_b, seen_a));
        EXPECT_TRUE(placed_on) << "controls " << first->id << " and " << second->id << " are drawn over each other";
      }
    }
    for (const RenderedItem& item : items) {
      const auto info = GetWindowInfo(item.window);
      // Controls without text have nothing to measure, and the dialog itself, with no parent, is
      // not a control.
      if (item.text.empty() || info->parent == 0) continue;
      SCOPED_TRACE(text::Utf16ToUtf8Lossy(item.text));
      if (text::EqualsIgnoringAsciiCase(info->class_name, kStaticClass)) {
        // Every line of a template's text shows: at most the font's leading
        // under the last one is cut off.
        constexpr int kLeading = 3;
        // With a control that ends at 40, text down to 43 is accepted and text down to 44 is not.
        EXPECT_LE(item.text_rect.bottom, item.rect.bottom + kLeading);
        // Statics stop here, so the checks of the top edge, the exact bottom edge and the
        // ampersand apply to the other classes only.
        continue;
      }
      EXPECT_GE(item.text_rect.top, item.rect.top);
      EXPECT_LE(item.text_rect.bottom, item.rect.bottom);
      EXPECT_EQ(item.text.find(u'&'), std::u16string::npos);
    }
    // Result waits for the end, so no two of these dialogs are up at once, and the cancel given
    // here must come back as the result.
    ASSERT_TRUE(EndDialog(dialog, kIdCancel).ok());
    EXPECT_EQ(thread.Result(), kIdCancel);
  }
}

// The text holds "&mode", which would lose its ampersand if the box treated it as a mark for an
// access key.
TEST(DialogTemplatesDrawingTest, AMessageBoxShowsTheAmpersandsOfItsTextAsWritten) {
  constexpr char16_t kText[] = u"サーバー http://auth.example/?user=alice&mode=1 に接続できません。";
  DialogThread thread([&] { return MessageBox(0, kText, u"Torven", kMbOk); });
  const WindowHandle box = thread.WaitForWindow();
  ASSERT_NE(box, 0u);
  const Result<Rendering> rendering = RenderWindow(box);
  ASSERT_TRUE(rendering.ok());
  // One item must equal the whole text, so a dropped ampersand or a text split over several
  // controls fails. The other items, such as the button, are free to differ.
  EXPECT_TRUE(std::ranges::any_of(rendering->items, [&](const RenderedItem& item) { return item.text == kText; }));
  ASSERT_TRUE(EndDialog(box, kIdOk).ok());
  EXPECT_EQ(thread.Result(), kIdOk);
}

}  // namespace
}  // namespace torven::platform::ui
