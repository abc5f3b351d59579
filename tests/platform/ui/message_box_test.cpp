// Message boxes of every button set: which buttons show, the default one,
// the icon, the system-modal mark, and what pressing and closing answer.
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/ui_driver.h"

namespace torven::platform::ui {
namespace {

// Looked up in every box, also in those without an icon, where it must hold no image.
constexpr std::uint32_t kIconControl = 0x0014;
// A box carries a control for each of these ids whatever set is asked for. ExpectLayout fails on
// one it cannot find, so buttons outside the set have to be hidden and disabled, not left out.
constexpr std::uint32_t kAllButtons[] = {kIdOk, kIdCancel, kIdAbort, kIdRetry, kIdIgnore, kIdYes, kIdNo};
// Zero can stand for "no answer" because no button in the table has that id.
constexpr LResult kStaysOpen = 0;

struct BoxCase {
  const char* name;
  std::uint32_t type;
  std::vector<std::uint32_t> buttons;
  std::uint32_t default_button;
  std::uint32_t icon;  // 0: none
  LResult on_close;    // what closing the box answers
  // Differs from the default button wherever the set has more than one, so a box that merely
  // answered its default would fail.
  std::uint32_t pressed;
};

const BoxCase kCases[] = {
    {"ok", kMbOk, {kIdOk}, kIdOk, 0, kIdOk, kIdOk},
    {"ok cancel", kMbOkCancel | kMbIconInformation | kMbDefButton2, {kIdOk, kIdCancel}, kIdCancel,
     kIdiInformation, kIdCancel, kIdOk},
    {"abort retry ignore", kMbAbortRetryIgnore | kMbIconError | kMbDefButton3, {kIdAbort, kIdRetry, kIdIgnore},
     kIdIgnore, kIdiError, kStaysOpen, kIdRetry},
    {"yes no cancel", kMbYesNoCancel | kMbIconExclamation, {kIdYes, kIdNo, kIdCancel}, kIdYes, kIdiWarning,
     kIdCancel, kIdNo},
    {"yes no, system-modal", kMbYesNo | kMbIconQuestion | kMbDefButton2 | kMbSystemModal, {kIdYes, kIdNo}, kIdNo,
     kIdiQuestion, kStaysOpen, kIdYes},
    // A default beyond the set's buttons falls back to the first.
    {"retry cancel", kMbRetryCancel | kMbDefButton3, {kIdRetry, kIdCancel}, kIdRetry, 0, kIdCancel, kIdCancel},
};

// Runs while the box is still open, before anything is pressed. It returns void because the ASSERT
// macros leave a function by a plain return.
void ExpectLayout(WindowHandle box, const BoxCase& box_case) {
  for (const std::uint32_t id : kAllButtons) {
    SCOPED_TRACE(id);
    const auto button = GetWindowInfo(GetDlgItem(box, id));
    ASSERT_TRUE(button);
    const bool in_set = std::ranges::find(box_case.buttons, id) != box_case.buttons.end();
    EXPECT_EQ(button->Visible(), in_set);
    EXPECT_EQ(button->Enabled(), in_set);
    // The mask leaves only the button type, so other style bits cannot disturb the comparison.
    // Comparing two truths checks both directions: the default has the mark and no other button
    // does, hidden ones included.
    EXPECT_EQ((button->style & kBsTypeMask) == kBsDefPushButton, id == box_case.default_button);
  }
  // Compares the image itself, so LoadSystemIcon must give the same one on every call.
  EXPECT_EQ(ControlImage(GetDlgItem(box, kIconControl)), box_case.icon != 0 ? LoadSystemIcon(box_case.icon) : nullptr);
  const auto window = GetWindowInfo(box);
  ASSERT_TRUE(window);
  EXPECT_EQ((window->ex_style & kWsExTopmost) != 0, (box_case.type & kMbSystemModal) != 0);
  // The close item follows the same rule as closing itself: "abort retry ignore" has no close
  // answer, so its item is disabled.
  EXPECT_EQ(CloseItemState(box), box_case.on_close != kStaysOpen ? kMfEnabled : kMfDisabled);
}

TEST(MessageBoxTest, EachButtonSetShowsItsButtonsAndAnswersThePressedOne) {
  for (const BoxCase& box_case : kCases) {
    SCOPED_TRACE(box_case.name);
    // MessageBox returns only once it is answered, so it runs on a thread of its own while the
    // test finds the box and presses.
    DialogThread thread([&] { return MessageBox(0, u"続行しますか？", u"確認", box_case.type); });
    const WindowHandle box = thread.WaitForWindow();
    ASSERT_NE(box, 0u);
    ExpectLayout(box, box_case);
    ASSERT_TRUE(Press(GetDlgItem(box, box_case.pressed)).ok());
    EXPECT_EQ(thread.Result(), static_cast<LResult>(box_case.pressed));
  }
}

// Closing stands for Cancel (and for OK in the OK-only box); the sets
// without either stay open, and a command for a button outside the set
// changes nothing.
TEST(MessageBoxTest, ClosingAnswersCancelOnlyWhereTheSetHasIt) {
  for (const BoxCase& box_case : kCases) {
    SCOPED_TRACE(box_case.name);
    DialogThread thread([&] { return MessageBox(0, u"続行しますか？", u"確認", box_case.type); });
    const WindowHandle box = thread.WaitForWindow();
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(PostMessage(box, kWmClose, 0, 0).ok());
    ASSERT_TRUE(PostMessage(box, kWmSysCommand, kScClose, 0).ok());
    if (box_case.on_close != kStaysOpen) {
      EXPECT_EQ(thread.Result(), box_case.on_close);
      continue;
    }
    // The id must be missing from the set. Only "abort retry ignore" holds Abort, and as its first
    // button, so that set gets OK and the others get Abort.
    const std::uint32_t outside = box_case.buttons.front() == kIdAbort ? kIdOk : kIdAbort;
    ASSERT_TRUE(PostMessage(box, kWmCommand, MakeCommandWParam(outside, kBnClicked), 0).ok());
    // Posting returns before the message is handled; asking IsWindow without settling first could
    // find the box open merely because nothing had reached it yet.
    ASSERT_TRUE(thread.Settle());
    EXPECT_TRUE(IsWindow(box));
    // The box must still answer normally after the messages it ignored.
    ASSERT_TRUE(Press(GetDlgItem(box, box_case.pressed)).ok());
    EXPECT_EQ(thread.Result(), static_cast<LResult>(box_case.pressed));
  }
}

TEST(MessageBoxTest, AButtonSetItCannotLayOutMakesNoBox) {
  // No DialogThread here: the call must come back by itself with 0, an answer no button gives. If
  // a box did open, nobody would press it and the test would hang.
  EXPECT_EQ(MessageBox(0, u"text", u"caption", 6), 0);
}

}  // namespace
}  // namespace torven::platform::ui
