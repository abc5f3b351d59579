/*
 * Checks which window owns a guide dialog, which dialog a capture gets, and how the enroll prompt
 * and the animated guide come to an end. The choice tests compare plain return values. The others
 * run a dialog on a DialogThread, wait for its window where they must act on it, drive it by fake
 * time, a button, a session end or the GuideLink, and read its outcome from Result. Dialog and
 * test share one session list, through which the test sees that an ended dialog's window is
 * forgotten.
 */
#include "veinprovider/provider/guide_dialogs.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/ui_driver.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::veinprovider {
namespace {

namespace ui = platform::ui;

constexpr BioAPI_HANDLE kHandle = 0x00800001;

TEST(GuideDialogChoiceTest, TheOwnerIsTheActiveWindowElseTheLogonHostsForegroundElseTheDesktop) {
  constexpr ui::WindowHandle kActive = 0x51;
  constexpr ui::WindowHandle kForeground = 0x52;
  struct Case {
    ui::WindowHandle active;
    ui::WindowHandle foreground;
    const char* host;
    ui::WindowHandle expected;
  };
  const ui::WindowHandle desktop = ui::GetDesktopWindow();
  // An active window wins even when a foreground one exists. The foreground counts only for the
  // two logon hosts, matched without regard to case but as whole names, so "logonui.exe" falls
  // through to the desktop.
  const Case cases[] = {
      {kActive, kForeground, "logonui", kActive},   {0, kForeground, "logonui", kForeground},
      {0, kForeground, "LOGONUI", kForeground},     {0, kForeground, "WinLogon", kForeground},
      {0, 0, "LogonUI", desktop},                   {0, kForeground, "trvsim", desktop},
      {0, kForeground, "logonui.exe", desktop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDialogOwner(c.active, c.foreground, c.host), c.expected) << c.host;
  }
}

// Both arguments matter: with a first argument of 1, enrolment gives 101 while verification gives
// 102.
TEST(GuideDialogChoiceTest, CaptureImageAndPurposePickTheDialog) {
  EXPECT_EQ(GuideDialogFor(1, BioAPI_PURPOSE_ENROLL), 101u);
  EXPECT_EQ(GuideDialogFor(1, BioAPI_PURPOSE_VERIFY), 102u);
  EXPECT_EQ(GuideDialogFor(1, 2), 102u);
  EXPECT_EQ(GuideDialogFor(0, BioAPI_PURPOSE_ENROLL), 124u);
  EXPECT_EQ(GuideDialogFor(2, BioAPI_PURPOSE_IDENTIFY), 126u);
}

class ProviderGuideTest : public testing::MachineRootTest {
 protected:
  ProviderGuideTest() : sessions_(SessionList::Create()) {
    // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_NE(sessions_, nullptr);
    EXPECT_EQ(sessions_->CreateSession(kHandle, kNoSensor), BioAPI_OK);
  }

  // Moves fake time on by whole seconds, letting the dialog's thread
  // handle each tick.
  void Seconds(ui::DialogThread& thread, int count) {
    for (int i = 0; i < count; ++i) {
      clock_.Advance(1000);
      thread.Settle();
    }
  }

  platform::FakeClock clock_;
  std::unique_ptr<SessionList> sessions_;
};

TEST_F(ProviderGuideTest, AnUntouchedPromptEndsAfterSixtySeconds) {
  ui::DialogThread thread([&] { return RunEnrollPrompt(*sessions_, kHandle, 123); });
  const ui::WindowHandle prompt = thread.WaitForWindow();
  ASSERT_NE(prompt, 0u);
  EXPECT_EQ(ui::TextOf(ui::FindControl(prompt, 1007)), u"OKボタンを押して認証装置に指を置いてください。");
  // The two calls bracket the limit: at 59,000 ms the prompt must still be there, and the tick
  // that makes 60,000 ms ends it as a cancel.
  Seconds(thread, 59);
  EXPECT_TRUE(ui::IsWindow(prompt)) << "still up after 59 s";
  Seconds(thread, 1);
  EXPECT_EQ(thread.Result(), ui::kIdCancel);
  // Starts at 1 so that the 0 expected below can only have been written by the call.
  ui::WindowHandle window = 1;
  EXPECT_EQ(sessions_->GetDialogWindow(kHandle, window), BioAPI_OK);
  EXPECT_EQ(window, 0u) << "the ended dialog is forgotten";
}

TEST_F(ProviderGuideTest, ThePromptsButtonsAndASessionEndCloseIt) {
  {
    // The inner block destroys this DialogThread before another prompt is run for the same handle.
    ui::DialogThread thread([&] { return RunEnrollPrompt(*sessions_, kHandle, 122); });
    ASSERT_TRUE(ui::Press(ui::FindControl(thread.WaitForWindow(), ui::kIdOk)).ok());
    EXPECT_EQ(thread.Result(), ui::kIdOk);
  }
  ui::DialogThread thread([&] { return RunEnrollPrompt(*sessions_, kHandle, 122); });
  ASSERT_NE(thread.WaitForWindow(), 0u);
  (void)ui::InjectQueryEndSession();
  EXPECT_EQ(thread.Result(), ui::kIdCancel);
}

TEST_F(ProviderGuideTest, TheGuideAnimatesItsPicturesAndTheWorkerEndsIt) {
  GuideLink link;
  ui::DialogThread thread([&] { return RunGuideDialog(*sessions_, kHandle, 126, link); });
  const ui::WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  // Each step is 750 ms. The sixth, at 4,500 ms, comes round to 1001 and the seventh to 1002,
  // which proves that the cycle wraps; 1008 follows 1005 directly.
  const std::uint32_t order[] = {1002, 1003, 1004, 1005, 1008, 1001, 1002};
  for (const std::uint32_t shown : order) {
    clock_.Advance(750);
    thread.Settle();
    EXPECT_TRUE(ui::IsShown(ui::FindControl(dialog, shown))) << shown;
  }
  link.Done();
  EXPECT_EQ(thread.Result(), ui::kIdOk);
}

TEST_F(ProviderGuideTest, AGuideThatStartsAfterTheWorkerIsDoneClosesAtOnce) {
  GuideLink link;
  // Done comes before any window exists, so the link has to remember it; a signal sent only to an
  // open window would be lost and the guide would stay up.
  link.Done();
  ui::DialogThread thread([&] { return RunGuideDialog(*sessions_, kHandle, 102, link); });
  EXPECT_EQ(thread.Result(), ui::kIdOk);
}

}  // namespace
}  // namespace torven::veinprovider
