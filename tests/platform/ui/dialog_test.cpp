// Modal dialogs on one thread: made from a template, their failures, and
// ends asked for while they start.
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_driver.h"
#include "tests/platform/ui/test_dialogs.h"

namespace torven::platform::ui {
namespace {

using testing::kTestDialog;
using testing::TestResources;

// Looks at the dialog as it starts, then ends it with `result`.
LResult InspectAndEnd(LParam expected_parameter, LResult result,
                      const std::function<void(WindowHandle)>& inspect, WindowHandle owner = GetDesktopWindow()) {
  // The dialog runs on the calling thread and DialogBoxParam returns only after it has ended, so
  // the procedure may refer to this function's arguments. The value passed last must reach the
  // procedure as the lparam of kWmInitDialog.
  return DialogBoxParam(TestResources(), kTestDialog, owner,
                        [&](WindowHandle dialog, std::uint32_t message, WParam, LParam lparam) -> LResult {
                          if (message != kWmInitDialog) return 0;
                          EXPECT_EQ(lparam, expected_parameter);
                          // The inspection comes before the end, so it sees a live dialog that is
                          // not yet shown, and it may ask for an end of its own first.
                          inspect(dialog);
                          EXPECT_TRUE(EndDialog(dialog, result).ok());
                          return 1;
                        },
                        expected_parameter);
}

TEST(DialogTest, TheTemplateMakesTheDialogWithItsControlsAndPictures) {
  // Kept outside the dialog so that the handle can be tried again once the window is gone.
  WindowHandle seen = 0;
  const LResult result = InspectAndEnd(0x5E55, 77, [&](WindowHandle dialog) {
    seen = dialog;
    const auto info = GetWindowInfo(dialog);
    EXPECT_EQ(info->class_name, kDialogClass);
    EXPECT_EQ(info->text, u"登録画像の撮影");
    EXPECT_EQ(info->rect.Width(), 360);
    EXPECT_FALSE(info->Visible());  // shown only once it has started
    EXPECT_EQ(TextOf(FindControl(dialog, kIdCancel)), u"キャンセル");
    EXPECT_EQ(FindControlByText(dialog, u"OK"), FindControl(dialog, kIdOk));
    const auto picture = ControlImage(FindControl(dialog, 1001));
    // A failed ASSERT leaves only this lambda; InspectAndEnd then still ends the dialog, so the
    // test cannot hang on it.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 40);
    EXPECT_EQ(ControlImage(FindControl(dialog, 1006)), LoadSystemIcon(kIdiInformation));
    EXPECT_FALSE(ControlImage(FindControl(dialog, 1007)));
  });
  EXPECT_EQ(result, 77);
  EXPECT_FALSE(IsWindow(seen));
  // The handle of an ended dialog is refused rather than ignored.
  EXPECT_EQ(EndDialog(seen, 1).error(), kErrorInvalidWindowHandle);
}

TEST(DialogTest, ADialogThatCannotBeMadeGivesMinusOne) {
  // First a template id the set does not have, then an owner that is no window. Both calls return
  // at once, without a dialog having run.
  EXPECT_EQ(DialogBoxParam(TestResources(), 12345, 0, {}, 0), kDialogFailed);
  EXPECT_EQ(DialogBoxParam(TestResources(), kTestDialog, 0x7FFFFFF0, {}, 0), kDialogFailed);
}

TEST(DialogTest, TheOwnerIsDisabledWhileTheDialogRunsAndActiveAfter) {
  WindowSpec spec;
  spec.class_name = u"TorvenOwner";
  spec.style = kWsPopup | kWsVisible;
  spec.rect = {200, 100, 800, 600};
  // Destroys the owner when the test ends, after the checks that need it to outlive the dialog.
  const OwnedWindow owner(*CreateWindow(spec));
  const LResult result = InspectAndEnd(1, kIdOk, [&](WindowHandle dialog) {
    // The owner is disabled by the time the dialog starts, before the dialog is visible.
    EXPECT_FALSE(GetWindowInfo(owner.Get())->Enabled());
    EXPECT_EQ(GetWindowInfo(dialog)->owner, owner.Get());
    // The dialog takes its owner's top left corner, 200, 100, and keeps the template's size of 360
    // x 240, which gives 560 and 340.
    EXPECT_EQ(GetWindowRect(dialog), (Rect{200, 100, 560, 340}));
  }, owner.Get());
  EXPECT_EQ(result, kIdOk);
  EXPECT_TRUE(GetWindowInfo(owner.Get())->Enabled());
  EXPECT_EQ(GetActiveWindow(), owner.Get());
  EXPECT_FALSE(PeekMessage()) << "nothing of the dialog is left in the queue";
}

TEST(DialogTest, ClosingTheDialogAsksForCancel) {
  const LResult result = DialogBoxParam(
      TestResources(), kTestDialog, 0,
      [](WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) -> LResult {
        // The close is posted, not sent, so it waits in the queue until the dialog's own loop
        // runs. There it becomes a command with kIdCancel, which the next line turns into the
        // result.
        if (message == kWmInitDialog) (void)PostMessage(dialog, kWmClose, 0, 0);
        if (message == kWmCommand) (void)EndDialog(dialog, CommandId(wparam));
        return message == kWmInitDialog || message == kWmCommand;
      },
      0);
  EXPECT_EQ(result, kIdCancel);
}

// An OK-only message box answers OK when it is closed instead, and 0 when
// it cannot be made.
TEST(DialogTest, AMessageBoxShowsItsTextAndAnswersOkHoweverItIsClosed) {
  // MessageBox blocks until it is answered, so it runs on a second thread while this one reads its
  // controls and closes it.
  DialogThread thread([] { return MessageBox(0, u"一行目\n二行目", u"静脈撮影", kMbOk | kMbIconInformation); });
  const WindowHandle box = thread.WaitForWindow();
  ASSERT_NE(box, 0u);
  EXPECT_EQ(TextOf(box), u"静脈撮影");
  // Both lines are the text of a single control, with the line break kept.
  EXPECT_NE(FindControlByText(box, u"一行目\n二行目"), 0u);
  EXPECT_NE(FindControlByText(box, u"OK"), 0u);
  ASSERT_TRUE(PostMessage(box, kWmClose, 0, 0).ok());
  EXPECT_EQ(thread.Result(), kIdOk);
  EXPECT_EQ(MessageBox(0x7FFFFFF0, u"text", u"caption", kMbOk), 0);
}

TEST(DialogTest, TheFirstEndAskedForIsTheResult) {
  // The inspection asks for kIdOk before InspectAndEnd asks for kIdCancel. The second call
  // succeeds as well but does not replace the result.
  const LResult result = InspectAndEnd(0, kIdCancel, [](WindowHandle dialog) { EXPECT_TRUE(EndDialog(dialog, kIdOk).ok()); });
  EXPECT_EQ(result, kIdOk);
}

TEST(DialogTest, AQuitRequestEndsTheDialogAndIsLeftForTheLoopOutside) {
  const LResult result = DialogBoxParam(
      TestResources(), kTestDialog, 0,
      [](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
        // The quit is asked for while the dialog starts, and the procedure never calls EndDialog,
        // so only the quit can end it.
        if (message == kWmInitDialog) PostQuitMessage(4);
        return message == kWmInitDialog;
      },
      0);
  // A dialog ended by a quit gives 0, which is no button's id.
  EXPECT_EQ(result, 0);
  Message message;
  // GetMessage answers false for the quit request, with its exit code in wparam. The dialog's loop
  // must leave the request behind, or this call would find nothing to report and the program's
  // outer loop would go on.
  EXPECT_FALSE(GetMessage(message));
  EXPECT_EQ(message.wparam, 4u);
}

TEST(ResourceSetTest, StringsAndBitmapsAreFoundByIdAndDrawnOnce) {
  EXPECT_EQ(TestResources().LoadString(7), u"文字列");
  EXPECT_FALSE(TestResources().LoadString(8));
  const auto bitmap = TestResources().LoadBitmap(testing::kTestPicture);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(TestResources().LoadBitmap(testing::kTestPicture), bitmap);
  EXPECT_EQ(bitmap->ColourAt(39, 29), 0x336699u);
  // An unknown id gives an empty result that the caller has to test for, as with the string and
  // the system icon.
  EXPECT_FALSE(TestResources().LoadBitmap(301));
  EXPECT_FALSE(LoadSystemIcon(1));
}

}  // namespace
}  // namespace torven::platform::ui
