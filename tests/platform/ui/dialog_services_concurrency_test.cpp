// What dialogs use of the window system beyond windows and messages: the
// animation control on the FakeClock, the system menu's Close item, answers
// a procedure sets (DWLP_MSGRESULT), keyboard focus, and a box shown from a
// worker thread over a dialog of another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/ui_driver.h"

namespace torven::platform::ui {
namespace {

// Dialog 901 and the ids of its two animations, with clip 400 of ClipResources.
constexpr std::uint32_t kClipDialog = 901;
constexpr std::uint32_t kAnimation = 1010;
constexpr std::uint32_t kClip = 400;
constexpr std::uint32_t kCentredAnimation = 1011;

// The frames are 40, 41 and 42 wide, so the width of a control's image tells which frame it shows.
// One run through the clip takes 3 x 500 = 1500 ms.
Animation ThreeFrames() {
  Animation clip;
  clip.frame_ms = 500;
  for (int i = 0; i < 3; ++i) clip.frames.push_back(std::make_shared<const Bitmap>(40 + i, 30, 0));
  return clip;
}

// The set is built once and lives to the end of the program, because Open passes its address in a
// message and dialogs on other threads read it. The two animations differ on purpose: the first
// plays by itself and starts with a rectangle too small for the clip, the second is centred and
// waits to be played.
const ResourceSet& ClipResources() {
  static const ResourceSet resources(ResourceSet::Contents{
      {DialogTemplate{kClipDialog,
                      u"clip",
                      kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame,
                      0,
                      {0, 0, 300, 200},
                      {
                          {std::u16string(kAnimateClass), u"", kAnimation, kWsVisible | kAcsAutoPlay, {5, 5, 10, 10}, 0},
                          {std::u16string(kAnimateClass), u"", kCentredAnimation, kWsVisible | kAcsCenter, {5, 50, 100, 150}, 0},
                          {std::u16string(kButtonClass), u"OK", kIdOk, kWsVisible, {100, 160, 180, 185}, 0},
                      }}},
      {},
      {},
      {{kClip, ThreeFrames}},
  });
  return resources;
}

// Sends the set's address as wparam and the clip's id as lparam. The answer is 1 when the clip was
// opened and 0 when the set has no such clip.
LResult Open(WindowHandle animation, std::uint32_t clip) {
  return SendMessage(animation, kAcmOpen, reinterpret_cast<WParam>(&ClipResources()), clip);
}

// Any command ends the dialog with the command's id, so a press of OK gives kIdOk and a Close,
// which arrives as a cancel command, gives kIdCancel.
LResult EndOnCommand(WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) {
  if (message == kWmCommand) (void)EndDialog(dialog, CommandId(wparam));
  return 0;
}

class DialogServicesTest : public ::testing::Test {
 protected:
  // Runs dialog 901, which a button ends; `procedure` sees each message first.
  std::function<LResult()> ClipDialog(DialogProcedure procedure = {}) {
    // The returned callable holds its own copy of `procedure`, since it runs later on the dialog's
    // thread, after the argument of ClipDialog is gone.
    return [procedure] {
      return DialogBoxParam(
          ClipResources(), kClipDialog, 0,
          [procedure](WindowHandle dialog, std::uint32_t message, WParam wparam, LParam lparam) {
            if (procedure) {
              // Only a nonzero answer keeps the message from EndOnCommand. A test's procedure that
              // returns 0 throughout therefore still has a working OK button.
              if (const LResult handled = procedure(dialog, message, wparam, lparam)) return handled;
            }
            return EndOnCommand(dialog, message, wparam, lparam);
          },
          0);
    };
  }

  // A member of the fixture, so it is there before a test's dialog thread starts and until after
  // that thread object is destroyed.
  FakeClock clock_;
};

TEST_F(DialogServicesTest, AnAnimationTakesItsClipsSizeAndShowsAFrameEachFrameTime) {
  DialogThread thread(ClipDialog([](WindowHandle dialog, std::uint32_t message, WParam, LParam) -> LResult {
    // The clip is opened while the dialog starts, on the dialog's own thread, so no message from
    // the test is needed before the first checks.
    if (message == kWmInitDialog) (void)Open(GetDlgItem(dialog, kAnimation), kClip);
    return 0;
  }));
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  const WindowHandle animation = FindControl(dialog, kAnimation);
  // The corner stays at 5, 5 and the size becomes 40 x 30, which gives 45 and 35 in place of the
  // template's 10 and 10.
  EXPECT_EQ(GetWindowInfo(animation)->rect, (Rect{5, 5, 45, 35})) << "the first frame's size";
  const auto frame_after = [&](std::uint64_t ms) {
    clock_.Advance(ms);
    // Advancing the clock only makes a frame due; the dialog's thread has to act on it, so the
    // frame is read after Settle.
    EXPECT_TRUE(thread.Settle());
    return AnimationOf(animation)->frame;
  };
  EXPECT_EQ(AnimationOf(animation)->frame, 0);
  EXPECT_TRUE(AnimationOf(animation)->playing) << "autoplay";
  EXPECT_EQ(frame_after(499), 0);
  EXPECT_EQ(frame_after(1), 1);
  EXPECT_EQ(frame_after(500), 2);
  EXPECT_EQ(frame_after(500), 0) << "it plays without end";
  // The clock stands at 1500 ms with frame 0 showing. A jump of 1000 ms passes two frame times,
  // through frame 1 to frame 2, rather than moving on by one.
  EXPECT_EQ(frame_after(1000), 2) << "a jump of the clock gives every frame it passes";
  EXPECT_EQ(ControlImage(animation)->width, 42) << "the control shows the frame it is at";
  ASSERT_TRUE(Press(FindControl(dialog, kIdOk)).ok());
  EXPECT_EQ(thread.Result(), kIdOk);
}

TEST_F(DialogServicesTest, PlayRunsTheFramesAskedForAsOftenAsAsked) {
  DialogThread thread(ClipDialog());
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  const WindowHandle animation = FindControl(dialog, kCentredAnimation);
  EXPECT_EQ(SendMessage(animation, kAcmPlay, 1, MakeAnimationRange(0, 0xFFFF)), 0) << "no clip yet";
  // A failed open leaves the control usable: the open of the right clip that follows succeeds.
  EXPECT_EQ(Open(animation, 999), 0) << "no such clip";
  ASSERT_EQ(Open(animation, kClip), 1);
  EXPECT_EQ(GetWindowInfo(animation)->rect, (Rect{5, 50, 100, 150})) << "a centred clip leaves the size";
  EXPECT_FALSE(AnimationOf(animation)->playing) << "no autoplay";
  // wparam is the number of runs and lparam the first and last frame. Two runs of frames 1 to 2
  // show 1 at 0 ms, 2 at 500, 1 at 1000 and 2 at 1500, so after 1500 ms the last frame is up.
  ASSERT_EQ(SendMessage(animation, kAcmPlay, 2, MakeAnimationRange(1, 2)), 1);
  EXPECT_EQ(AnimationOf(animation)->frame, 1);
  clock_.Advance(1500);
  ASSERT_TRUE(thread.Settle());
  EXPECT_EQ(AnimationOf(animation)->frame, 2) << "1, 2, 1, 2";
  // Far more time than the two runs need. A control that went on playing would be caught by the
  // `playing` check, whatever frame it happened to be at.
  clock_.Advance(5000);
  ASSERT_TRUE(thread.Settle());
  EXPECT_EQ(AnimationOf(animation)->frame, 2) << "it stops at the last";
  EXPECT_FALSE(AnimationOf(animation)->playing);
  ASSERT_TRUE(Press(FindControl(dialog, kIdOk)).ok());
  EXPECT_EQ(thread.Result(), kIdOk);
}

TEST_F(DialogServicesTest, OnlyAnEnabledCloseItemClosesTheDialog) {
  for (const std::uint32_t state : {kMfDisabled, kMfGrayed, kMfEnabled}) {
    DialogThread thread(ClipDialog([state](WindowHandle dialog, std::uint32_t message, WParam, LParam) -> LResult {
      // The item is set while the dialog starts, so its state is settled before this thread
      // chooses it.
      if (message == kWmInitDialog) (void)EnableCloseItem(dialog, state);
      return 0;
    }));
    const WindowHandle dialog = thread.WaitForWindow();
    ASSERT_NE(dialog, 0u);
    if (state != kMfEnabled) {
      // A refused Close leaves the dialog running, so OK has to end it before Result can return.
      EXPECT_EQ(ChooseCloseItem(dialog).error(), kErrorAccessDenied);
      ASSERT_TRUE(Press(FindControl(dialog, kIdOk)).ok());
      EXPECT_EQ(thread.Result(), kIdOk);
    } else {
      ASSERT_TRUE(ChooseCloseItem(dialog).ok());
      // The dialog turns Close into a command with kIdCancel, and EndOnCommand makes that the
      // result.
      EXPECT_EQ(thread.Result(), kIdCancel) << "Close asks for IDCANCEL";
    }
  }
  EXPECT_EQ(EnableCloseItem(GetDesktopWindow(), 7).error(), kErrorInvalidParameter);
}

TEST_F(DialogServicesTest, AProcedureCanAnswerFalseToTheEndOfTheSession) {
  DialogThread thread(ClipDialog([](WindowHandle dialog, std::uint32_t message, WParam, LParam) -> LResult {
    if (message != kWmQueryEndSession) return 0;
    (void)SetDialogMessageResult(dialog, 0);
    // The 1 says only that the message was handled. What the sender receives is the 0 set just
    // before, and without it the procedure could not express a refusal.
    return 1;
  }));
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  EXPECT_FALSE(InjectQueryEndSession());
  // Refusing the end of the session does not end the dialog, so the test ends it itself.
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_EQ(SetDialogMessageResult(GetDesktopWindow(), 0).error(), kErrorInvalidWindowHandle);
  ASSERT_TRUE(EndDialog(dialog, kIdCancel).ok());
  EXPECT_EQ(thread.Result(), kIdCancel);
}

TEST_F(DialogServicesTest, FocusBelongsToTheThreadOfTheWindow) {
  // Starts at 1 so that the expected 0, no earlier focus, cannot be mistaken for a procedure that
  // never ran. It is atomic because the dialog's thread writes it and this one reads it.
  std::atomic<WindowHandle> previous{1};
  DialogThread thread(ClipDialog([&](WindowHandle dialog, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kWmInitDialog) previous = SetFocus(GetDlgItem(dialog, kIdOk));
    return 0;
  }));
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(previous, 0u);
  EXPECT_EQ(GetThreadFocus(thread.ThreadId()), FindControl(dialog, kIdOk));
  // The call fails with 0 and leaves this thread without a focus of its own; the dialog's focus
  // can only be set from the dialog's thread, as the procedure above does.
  EXPECT_EQ(SetFocus(dialog), 0u) << "another thread's window";
  EXPECT_EQ(GetFocus(), 0u);
  ASSERT_TRUE(Press(FindControl(dialog, kIdOk)).ok());
  EXPECT_EQ(thread.Result(), kIdOk);
  // Result waits for the dialog to end, and the focus goes with its window.
  EXPECT_EQ(GetThreadFocus(thread.ThreadId()), 0u);
}

// A worker of the dialog's thread shows a box owned by the dialog, as an
// enrolment's prompts do while the dialog's thread keeps the dialog going.
TEST_F(DialogServicesTest, ABoxOnAWorkerDisablesItsOwnerOfAnotherThreadWhileItShows) {
  // Declared before `thread`, whose procedure fills them by reference, so both outlive it.
  std::unique_ptr<Thread> worker;
  std::atomic<LResult> box_result{0};
  DialogThread thread(ClipDialog([&](WindowHandle dialog, std::uint32_t message, WParam, LParam) -> LResult {
    // Every command is taken here and answered with 1, so EndOnCommand never sees the press of OK:
    // it starts the worker and the dialog stays open until EndDialog below.
    if (message != kWmCommand) return 0;
    // The handle is copied because the procedure returns, and its parameter goes, while the worker
    // still runs.
    worker = Thread::Start([&, dialog] {
               box_result = DialogBoxParam(ClipResources(), kClipDialog, dialog, EndOnCommand, 0);
               return 0u;
             }).value();
    return 1;
  }));
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(Press(FindControl(dialog, kIdOk)).ok());
  // The worker makes the box some time after the press, so the test waits for a top-level window
  // owned by the dialog.
  const WindowHandle box = WaitForTopLevelWindow([&](const WindowInfo& info) { return info.owner == dialog; });
  ASSERT_NE(box, 0u);
  EXPECT_NE(GetWindowInfo(box)->thread_id, thread.ThreadId());
  EXPECT_FALSE(GetWindowInfo(dialog)->Enabled());
  ASSERT_TRUE(ChooseCloseItem(box).ok());
  // The worker ends only after DialogBoxParam has returned and the result is stored, so both the
  // result and the owner's enabled state can be checked from here on.
  ASSERT_EQ(worker->Wait(kInfinite), WaitResult::kSignalled);
  EXPECT_EQ(box_result, kIdCancel);
  EXPECT_TRUE(GetWindowInfo(dialog)->Enabled());
  ASSERT_TRUE(thread.Settle());
  ASSERT_TRUE(EndDialog(dialog, kIdOk).ok());
  EXPECT_EQ(thread.Result(), kIdOk);
}

}  // namespace
}  // namespace torven::platform::ui
