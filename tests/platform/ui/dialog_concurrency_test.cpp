// Modal dialogs driven from another thread, as a person and a worker thread
// would: buttons pressed, ends asked for, power and session-end messages,
// and a prompt's minute on the FakeClock.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/ui/desktop.h"
#include "platform/ui/ui_driver.h"
#include "tests/platform/ui/test_dialogs.h"

namespace torven::platform::ui {
namespace {

using testing::kTestDialog;
using testing::PromptProcedure;
using testing::TestResources;

// Runs a modal prompt on a DialogThread while the test's own thread acts on it, then compares the
// value the dialog call returned. The cases start the thread, wait for the window, act through its
// handle or the clock, and take Result() last. The procedure counts into ticks_ on the dialog's
// thread while the test reads it, so the count is atomic.
class DialogDriveTest : public ::testing::Test {
 protected:
  std::function<LResult()> Prompt() {
    return [this] { return DialogBoxParam(TestResources(), kTestDialog, 0, PromptProcedure(ticks_), 0); };
  }

  FakeClock clock_;
  std::atomic<int> ticks_{0};
};

TEST_F(DialogDriveTest, PressingAButtonEndsTheDialogWithItsId) {
  for (const std::uint32_t button : {kIdOk, kIdCancel}) {
    DialogThread thread(Prompt());
    const WindowHandle dialog = thread.WaitForWindow();
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(TextOf(dialog), u"登録画像の撮影");
    EXPECT_EQ(GetActiveWindow(), 0u) << "activation belongs to the dialog's thread";
    ASSERT_TRUE(Press(FindControl(dialog, button)).ok());
    EXPECT_EQ(thread.Result(), static_cast<LResult>(button));
    EXPECT_FALSE(IsWindow(dialog));
  }
}

TEST_F(DialogDriveTest, OnlyAVisibleEnabledButtonCanBePressed) {
  DialogThread thread(Prompt());
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  const WindowHandle ok = FindControl(dialog, kIdOk);
  ASSERT_TRUE(EnableWindow(ok, false).ok());
  EXPECT_EQ(Press(ok).error(), kErrorAccessDenied);
  ASSERT_TRUE(EnableWindow(ok, true).ok());
  ASSERT_TRUE(ShowWindow(ok, false).ok());
  EXPECT_EQ(Press(ok).error(), kErrorAccessDenied);
  EXPECT_EQ(Press(FindControl(dialog, 1007)).error(), kErrorAccessDenied) << "a text is not a button";
  ASSERT_TRUE(Press(FindControl(dialog, kIdCancel)).ok());
  EXPECT_EQ(thread.Result(), kIdCancel);
  // The handle was taken while the dialog lived. Once the dialog has ended its button is gone too,
  // so the error changes from access denied to invalid handle.
  EXPECT_EQ(Press(ok).error(), kErrorInvalidWindowHandle);
}

TEST_F(DialogDriveTest, AnotherThreadEndsTheDialogAndTheFirstResultHolds) {
  DialogThread thread(Prompt());
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(EndDialog(dialog, kIdOk).ok());
  (void)EndDialog(dialog, kIdCancel);  // too late, or the window is gone already
  EXPECT_EQ(thread.Result(), kIdOk);
  EXPECT_EQ(EndDialog(dialog, kIdOk).error(), kErrorInvalidWindowHandle);
}

TEST_F(DialogDriveTest, AnUntouchedPromptEndsAfterAMinute) {
  DialogThread thread(Prompt());
  ASSERT_NE(thread.WaitForWindow(), 0u);
  clock_.Advance(59000);
  // Advancing 59000 ms makes 59 ticks due, one a second. Settle lets the dialog's thread handle
  // them before the count is read.
  ASSERT_TRUE(thread.Settle());
  EXPECT_EQ(ticks_, 59);
  clock_.Advance(1000);
  // The 60th tick ends the prompt as a cancel. Result waits for that end, so no Settle is needed
  // here.
  EXPECT_EQ(thread.Result(), kIdCancel);
  EXPECT_EQ(ticks_, 60);
}

TEST_F(DialogDriveTest, PowerEventsAndTheSessionEndCancelARunningDialog) {
  {
    // The block destroys the first thread before the second prompt starts.
    DialogThread thread(Prompt());
    ASSERT_NE(thread.WaitForWindow(), 0u);
    InjectPowerBroadcast(kPbtSuspend);
    EXPECT_EQ(thread.Result(), kIdCancel);
  }
  DialogThread thread(Prompt());
  ASSERT_NE(thread.WaitForWindow(), 0u);
  EXPECT_TRUE(InjectQueryEndSession());
  EXPECT_EQ(thread.Result(), kIdCancel);
}

TEST_F(DialogDriveTest, ADialogThatCannotStartLeavesNoWindowToWaitFor) {
  DialogThread thread([] { return DialogBoxParam(TestResources(), 4242, 0, {}, 0); });
  // No window ever appears, so the wait has to give up with 0 instead of hanging.
  EXPECT_EQ(thread.WaitForWindow(), 0u);
  EXPECT_EQ(thread.Result(), kDialogFailed);
}

}  // namespace
}  // namespace torven::platform::ui
