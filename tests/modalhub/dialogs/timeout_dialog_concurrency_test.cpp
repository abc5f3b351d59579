// The timed message box as a person meets it: which buttons it shows and
// where, which one is the default, its icon and Close item, how it grows to
// its text, and how it ends (buttons, the time-out on the FakeClock).
#include "modalhub/VeinModality/dialogs/timeout_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_resources.h"
#include "platform/clock.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/ui_driver.h"

namespace torven::vein {
namespace {

namespace ui = platform::ui;
using ui::LResult;
using ui::WindowHandle;

// Each case looks at all seven, so a button that ought to be hidden is checked as well as those
// that ought to show.
constexpr std::uint32_t kAllButtons[] = {ui::kIdOk,    ui::kIdCancel, ui::kIdYes,   ui::kIdNo,
                                         ui::kIdRetry, ui::kIdAbort,  ui::kIdIgnore};

ui::Rect RectOf(WindowHandle window) { return ui::GetWindowInfo(window)->rect; }

// Where button `id` stands in the box's resource.
int ResourceLeft(std::uint32_t id) {
  // The class is compared along with the id, so another kind of control with the same id is not
  // taken for the button. The result is in the resource's own coordinates.
  for (const ui::ControlTemplate& control : VeinModalityResources().FindDialog(kTimeoutDialog)->controls) {
    if (control.id == id && control.class_name == ui::kButtonClass) return control.rect.left;
  }
  return -1;
}

// Members are destroyed in reverse order, so the dialog thread goes first, while the text it reads
// and the fake clock still exist.
class TimeoutDialogTest : public ::testing::Test {
 protected:
  // Shows the box on a thread of its own and waits for it.
  WindowHandle Show(std::u16string text, std::uint32_t type, std::int32_t timeout_ms) {
    // The dialog's thread reads this member through the captured pointer, so an earlier box must
    // have ended before Show is called again. The tests take its Result first.
    text_ = std::move(text);
    thread_.emplace([this, type, timeout_ms] { return ShowTimeoutMessageBox(0, text_, u"登録画像の撮影", type, timeout_ms); });
    return thread_->WaitForWindow();
  }

  platform::FakeClock clock_;
  std::u16string text_;
  std::optional<ui::DialogThread> thread_;
};

TEST_F(TimeoutDialogTest, TheTypeBitsChooseButtonsDefaultIconAndCloseItem) {
  // The low digit of type picks the button set, the next the icon, the third the default button.
  // 0x212 is thus set 2 (Abort, Retry, Ignore), icon 0x10 (error) and the third button, Ignore.
  // Without icon bits, as in 0x101, the warning icon is expected, the same as for 0x30.
  const struct {
    std::uint32_t type;
    std::vector<std::uint32_t> shown;
    std::uint32_t default_button;
    std::uint32_t icon;
    // True in just those rows that show a Cancel button; a lone OK does not make the box closable.
    bool closable;
    std::uint32_t press;
  } cases[] = {
      {0x41, {ui::kIdOk, ui::kIdCancel}, ui::kIdOk, ui::kIdiInformation, true, ui::kIdOk},
      {0x101, {ui::kIdOk, ui::kIdCancel}, ui::kIdCancel, ui::kIdiWarning, true, ui::kIdCancel},
      {0x00, {ui::kIdOk}, ui::kIdOk, ui::kIdiWarning, false, ui::kIdOk},
      {0x212, {ui::kIdAbort, ui::kIdRetry, ui::kIdIgnore}, ui::kIdIgnore, ui::kIdiError, false, ui::kIdAbort},
      {0x123, {ui::kIdYes, ui::kIdNo, ui::kIdCancel}, ui::kIdNo, ui::kIdiQuestion, true, ui::kIdNo},
      {0x34, {ui::kIdYes, ui::kIdNo}, ui::kIdYes, ui::kIdiWarning, false, ui::kIdYes},
      {0x105, {ui::kIdRetry, ui::kIdCancel}, ui::kIdCancel, ui::kIdiWarning, true, ui::kIdRetry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const WindowHandle box = Show(u"指を置いてください。", c.type, 0);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(ui::TextOf(box), u"登録画像の撮影");
    EXPECT_EQ(ui::TextOf(ui::FindControl(box, kTimeoutMessageText)), u"指を置いてください。");
    EXPECT_EQ(ui::ControlImage(ui::FindControl(box, kTimeoutIcon)), ui::LoadSystemIcon(c.icon));
    EXPECT_EQ(ui::CloseItemState(box), c.closable ? ui::kMfEnabled : ui::kMfDisabled);
    std::vector<std::uint32_t> shown;
    for (const std::uint32_t id : kAllButtons) {
      // Hidden buttons are looked up too: they exist in the box and must be disabled as well as
      // invisible.
      const auto info = ui::GetWindowInfo(ui::FindControl(box, id));
      EXPECT_EQ(info->Visible(), info->Enabled()) << id;
      if (info->Visible()) shown.push_back(id);
      // Compared both ways, so a second button that carries the default style fails the test just
      // as a missing default does.
      EXPECT_EQ((info->style & ui::kBsTypeMask) == ui::kBsDefPushButton, id == c.default_button) << id;
    }
    // The ids were gathered in the order of kAllButtons, not of the screen. For 0x212 that gives
    // Retry, Abort, Ignore, which sorting by left edge turns into the expected Abort, Retry,
    // Ignore.
    std::sort(shown.begin(), shown.end(), [&](std::uint32_t a, std::uint32_t b) {
      return RectOf(ui::FindControl(box, a)).left < RectOf(ui::FindControl(box, b)).left;
    });
    EXPECT_EQ(shown, c.shown) << "left to right";
    EXPECT_EQ(ui::GetThreadFocus(thread_->ThreadId()), ui::FindControl(box, c.default_button));
    // The row sits in the middle of the box (to the rounding of dialog
    // units), its buttons as far apart as the first two in the resource.
    const ui::Rect first = RectOf(ui::FindControl(box, c.shown.front()));
    const ui::Rect last = RectOf(ui::FindControl(box, c.shown.back()));
    // Compares the margin left of the first button with the margin right of the last. In a box 300
    // wide, a row from 50 to 250 leaves 50 on both sides.
    EXPECT_LE(std::abs(first.left - (RectOf(box).Width() - last.right)), 2);
    // A single button has no neighbour: the step is 0 and the loop below does not run.
    const int step = c.shown.size() > 1 ? ResourceLeft(c.shown[1]) - ResourceLeft(c.shown[0]) : 0;
    for (std::size_t i = 1; i < c.shown.size(); ++i) {
      const ui::Rect left = RectOf(ui::FindControl(box, c.shown[i - 1]));
      const ui::Rect right = RectOf(ui::FindControl(box, c.shown[i]));
      EXPECT_EQ(right.left - left.left, step);
      EXPECT_EQ(right.top, left.top);
    }
    // Pressing ends the box with the button's id as its result, which also frees the fixture for
    // the next row.
    ASSERT_TRUE(ui::Press(ui::FindControl(box, c.press)).ok());
    EXPECT_EQ(thread_->Result(), static_cast<LResult>(c.press));
  }
}

TEST_F(TimeoutDialogTest, ItClosesWithCancelWhenItsTimeIsUpAndNeverWithoutOne) {
  WindowHandle box = Show(u"OKボタンを押してください。", 0x41, 60000);
  ASSERT_NE(box, 0u);
  // The limit is exact: at 59999 ms the box still shows, and one more millisecond makes 60000 and
  // closes it.
  clock_.Advance(59999);
  ASSERT_TRUE(thread_->Settle());
  EXPECT_TRUE(ui::IsShown(box));
  clock_.Advance(1);
  EXPECT_EQ(thread_->Result(), ui::kIdCancel);

  box = Show(u"OKボタンを押してください。", 0x41, 0);
  ASSERT_NE(box, 0u);
  // A whole day, 86400000 ms, passes without effect, since a time-out of 0 means there is none.
  clock_.Advance(24 * 3600 * 1000);
  ASSERT_TRUE(thread_->Settle());
  EXPECT_TRUE(ui::IsShown(box));
  ASSERT_TRUE(ui::ChooseCloseItem(box).ok());
  // The Close item gives the same result as a time-out, so a caller cannot tell the two apart by
  // the value.
  EXPECT_EQ(thread_->Result(), ui::kIdCancel);
}

TEST_F(TimeoutDialogTest, WhileOpenItVetoesTheEndOfTheSessionAndPowerEvents) {
  const WindowHandle box = Show(u"OK?", 0x41, 0);
  ASSERT_NE(box, 0u);
  EXPECT_FALSE(ui::InjectQueryEndSession());
  // The last event is a bare number beside the two named suspend events, showing that the refusal
  // is not limited to those.
  for (const ui::WParam event : {ui::kPbtQuerySuspend, ui::kPbtSuspend, ui::WParam{0x12}}) {
    EXPECT_EQ(ui::SendMessage(box, ui::kWmPowerBroadcast, event, 0), ui::kBroadcastQueryDeny);
  }
  EXPECT_TRUE(ui::IsShown(box));
  ASSERT_TRUE(ui::Press(ui::FindControl(box, ui::kIdOk)).ok());
  EXPECT_EQ(thread_->Result(), ui::kIdOk);
}

// The sizes of a box showing `text` (type 0x41), taken as it stands.
struct BoxLayout {
  // Plain copies of the rectangles, so layouts can be compared after their boxes have closed.
  ui::Rect box, text, ok, cancel;
};

TEST_F(TimeoutDialogTest, ATextTallerOrWiderThanItsPlaceGrowsTheBox) {
  const auto layout = [&](std::u16string text) {
    const WindowHandle box = Show(std::move(text), 0x41, 0);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // has to return a layout.
    EXPECT_NE(box, 0u);
    const BoxLayout seen{RectOf(box), RectOf(ui::FindControl(box, kTimeoutMessageText)),
                         RectOf(ui::FindControl(box, ui::kIdOk)), RectOf(ui::FindControl(box, ui::kIdCancel))};
    EXPECT_TRUE(ui::Press(ui::FindControl(box, ui::kIdOk)).ok());
    EXPECT_EQ(thread_->Result(), ui::kIdOk);
    return seen;
  };
  const BoxLayout plain = layout(u"一行目\n二行目");
  const BoxLayout tall = layout(u"一行目\n二行目\n三行目\n四行目");
  const int growth = tall.text.Height() - plain.text.Height();
  // Without this check the equalities below would also hold for a box that never grew, as 0 equals
  // 0.
  EXPECT_GT(growth, 0);
  EXPECT_EQ(tall.box.Height() - plain.box.Height(), growth);
  EXPECT_EQ(tall.ok.top - plain.ok.top, growth) << "both buttons move down by the growth";
  EXPECT_EQ(tall.cancel.top - plain.cancel.top, growth);
  EXPECT_EQ(tall.ok.left, plain.ok.left);
  EXPECT_EQ(tall.box.Width(), plain.box.Width());

  // One unbroken line of twenty characters: the box must widen for it, and its height and the
  // buttons' top stay as in the plain box.
  const BoxLayout wide = layout(std::u16string(20, u'指'));
  const int widening = wide.text.Width() - plain.text.Width();
  EXPECT_GT(widening, 0);
  EXPECT_EQ(wide.box.Width() - plain.box.Width(), widening);
  EXPECT_EQ(wide.box.Height(), plain.box.Height());
  EXPECT_EQ(wide.ok.top, plain.ok.top);
  // The same margin comparison as for the button row, with 1 allowed for an odd remainder when the
  // space is halved.
  EXPECT_LE(std::abs(wide.ok.left - (wide.box.Width() - wide.cancel.right)), 1) << "centred in the wider box";
}

TEST_F(TimeoutDialogTest, ABoxWithoutParametersEndsAtOnceWithThree) {
  // Run directly on the test's thread: without parameters DoModal returns by itself, and no window
  // may be left behind.
  TimeoutDialog box(nullptr);
  EXPECT_EQ(box.DoModal(0), 3);
  EXPECT_TRUE(ui::TopLevelWindows().empty());
}

}  // namespace
}  // namespace torven::vein
