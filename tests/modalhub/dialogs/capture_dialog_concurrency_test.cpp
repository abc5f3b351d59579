// The capture dialog over a scripted framework, driven as a person would:
// the prompts between captures answered or left to time out on the
// FakeClock, the cancel button, the end of the session and suspend, while
// the worker's call reports its captures from its own thread.
#include "modalhub/VeinModality/dialogs/capture_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_resources.h"
#include "platform/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_driver.h"
#include "tests/modalhub/dialogs/scripted_enrolment.h"

namespace torven::vein {
namespace {

namespace ui = platform::ui;
using testing::ResetScript;
using testing::Script;
using testing::ScriptedFunctions;
using ui::WindowHandle;

constexpr BioAPI_HANDLE kBsp = 7;
constexpr char16_t kPromptCaptionText[] = u"登録画像の撮影";
constexpr char16_t kFirstPrompt[] = u"OKボタンを押して認証装置に指を置いてください。";
// Asks for the finger to be placed again. It is expected before the second and third captures,
// kFirstPrompt before the first.
constexpr char16_t kAgainPrompt[] = u"OKボタンを押して認証装置に置いた指を置き直してください。";

// Keeps each report as a percentage. The lock is needed because reports come from the worker's
// thread while the test reads from its own.
class RecordingProgress : public EnrollmentProgress {
 public:
  void ReportProgress(int32_t done, int32_t total) override {
    std::lock_guard guard(lock_);
    // Integer division drops the fraction, so 1, 2 and 3 of 3 become 33, 66 and 100. The total
    // must not be zero.
    percents_.push_back(done * 100 / total);
  }
  std::vector<int32_t> Percents() {
    std::lock_guard guard(lock_);
    return percents_;
  }

 private:
  std::mutex lock_;
  std::vector<int32_t> percents_;
};

// Runs the dialog on a thread of its own, leaving the test thread free to press buttons and move
// the clock. Each test begins with a fresh script; tests that loop over cases reset it again
// themselves.
class CaptureDialogTest : public ::testing::Test {
 protected:
  CaptureDialogTest() { ResetScript(); }

  void StartEnrolment() {
    thread_.emplace([this] {
      return dialog_.RunEnrollDialog(&progress_, kBsp, BioAPI_PURPOSE_ENROLL, 10000, &result_, &handle_);
    });
    // Stored before any test confirms the first prompt, hence before a capture hook can call
    // CaptureDialog from another thread and read it.
    dialog_thread_ = thread_->ThreadId();
  }

  // The prompt now shown, on whichever thread.
  static WindowHandle Prompt() {
    // Searches by caption rather than by thread, because the prompts do not all have to come from
    // the same one.
    return ui::WaitForTopLevelWindow([](const ui::WindowInfo& info) { return info.text == kPromptCaptionText; });
  }
  static std::u16string PromptText(WindowHandle prompt) {
    return ui::TextOf(ui::FindControl(prompt, kTimeoutMessageText));
  }
  // The capture dialog, once it stands and shows.
  WindowHandle CaptureDialog() {
    return ui::WaitForTopLevelWindow([this](const ui::WindowInfo& info) {
      // The caption check leaves out a prompt standing on the same thread, which the thread id
      // alone would let through.
      return info.thread_id == dialog_thread_ && info.text != kPromptCaptionText;
    });
  }
  static void ConfirmFirstPrompt() {
    const WindowHandle prompt = Prompt();
    EXPECT_EQ(PromptText(prompt), kFirstPrompt);
    EXPECT_TRUE(ui::Press(ui::FindControl(prompt, ui::kIdOk)).ok());
  }
  // Confirms the first prompt and waits for the first capture to run under
  // the capture dialog.
  WindowHandle CaptureUnderWay() {
    // The order matters: no capture starts until the first prompt is confirmed, and the dialog is
    // looked up only once a capture is known to be running.
    ConfirmFirstPrompt();
    EXPECT_TRUE(Script().WaitForCapture());
    return CaptureDialog();
  }
  com::HRESULT Result() { return static_cast<com::HRESULT>(thread_->Result()); }

  // The callbacks left on the attach session answer "continue" and reach no dialog.
  static void ExpectNeutralCallbacks() {
    // One call installs the dialog's callbacks and the second replaces them when the run is over.
    // A run that never installed any must not use this check.
    EXPECT_EQ(Script().Count("SetGUICallbacks"), 2u);
    EXPECT_EQ(Script().state_context, nullptr);
    // Starts at 0 so that the 3 expected below can only have been written by the callback.
    BioAPI_GUI_RESPONSE response = 0;
    EXPECT_EQ(Script().state_callback(nullptr, 0, &response, 1, 0, nullptr), BioAPI_OK);
    EXPECT_EQ(response, 3);
    EXPECT_EQ(Script().streaming_callback(nullptr, nullptr), BioAPI_OK);
  }

  // Declared before the dialog, so it is in place when the dialog is built and is destroyed after
  // it.
  platform::FakeClock clock_;
  RecordingProgress progress_;
  CQ410CaptureDlg dialog_{ScriptedFunctions()};
  // Starts as something other than BioAPI_OK, so a run that never writes its result cannot pass
  // for a success.
  BioAPI_RETURN result_ = 0xDEAD;
  BioAPI_BIR_HANDLE handle_ = 0;
  std::atomic<std::uint32_t> dialog_thread_{0};
  // Declared last and therefore destroyed first, while the dialog, the progress object and the
  // result locations used by its run still exist.
  std::optional<ui::DialogThread> thread_;
};

TEST_F(CaptureDialogTest, ThreeCapturesPromptBetweenThemReportProgressAndCountInTheCaption) {
  std::vector<std::u16string> captions;
  // The hook reads the caption as each capture begins, when the count it shows is current. The
  // list is compared only after Result has returned, when no more captures can add to it.
  Script().before_capture = [&](int) { captions.push_back(ui::TextOf(CaptureDialog())); };
  StartEnrolment();
  std::vector<std::u16string> prompts;
  for (int i = 0; i < 3; ++i) {
    const WindowHandle prompt = Prompt();
    ASSERT_NE(prompt, 0u);
    prompts.push_back(PromptText(prompt));
    ASSERT_TRUE(ui::Press(ui::FindControl(prompt, ui::kIdOk)).ok());
  }
  EXPECT_EQ(Result(), com::S_OK);
  EXPECT_EQ(result_, BioAPI_OK);
  EXPECT_EQ(handle_, Script().enrolled);
  EXPECT_EQ(prompts, (std::vector<std::u16string>{kFirstPrompt, kAgainPrompt, kAgainPrompt}));
  EXPECT_EQ(progress_.Percents(), (std::vector<int32_t>{33, 66, 100}));
  EXPECT_EQ(captions, (std::vector<std::u16string>{u"1枚目の撮影中です。", u"2枚目の撮影中です。", u"3枚目の撮影中です。"}));
  // The three captures all belong to one Enroll call; the prompts between them are answered from
  // inside it.
  EXPECT_EQ(Script().Count("Enroll"), 1u);
  ExpectNeutralCallbacks();
}

// The list of calls stays empty, without even SetGUICallbacks, which shows that the first prompt
// comes before any contact with the BSP. ExpectNeutralCallbacks would not hold here.
TEST_F(CaptureDialogTest, DecliningTheFirstPromptSendsNothingToTheBsp) {
  StartEnrolment();
  const WindowHandle prompt = Prompt();
  ASSERT_NE(prompt, 0u);
  ASSERT_TRUE(ui::Press(ui::FindControl(prompt, ui::kIdCancel)).ok());
  EXPECT_EQ(Result(), com::S_FALSE);
  EXPECT_TRUE(Script().Calls().empty());
  EXPECT_TRUE(progress_.Percents().empty());
}

// The second prompt appears while Enroll is running, so refusing it has to travel back as a
// callback response instead of simply ending the run as at the first prompt.
TEST_F(CaptureDialogTest, ADeclinedOrTimedOutSecondPromptCancelsTheEnrolment) {
  const struct {
    const char* name;
    std::function<void(WindowHandle)> answer;
  } cases[] = {
      {"declined", [](WindowHandle prompt) { ASSERT_TRUE(ui::Press(ui::FindControl(prompt, ui::kIdCancel)).ok()); }},
      {"a minute passed", [this](WindowHandle) { clock_.Advance(60000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScript();
    StartEnrolment();
    ConfirmFirstPrompt();
    const WindowHandle second = Prompt();
    ASSERT_NE(second, 0u);
    EXPECT_EQ(PromptText(second), kAgainPrompt);
    c.answer(second);
    EXPECT_EQ(Result(), com::S_FALSE);
    // Only the low 16 bits are compared, so the upper half of the code may hold anything.
    EXPECT_EQ(result_ & 0xFFFF, BioAPIERR_USER_CANCELLED);
    EXPECT_EQ(Script().responses, std::vector<BioAPI_GUI_RESPONSE>{2}) << "the BSP is told to cancel";
    ExpectNeutralCallbacks();
  }
  // ResetScript does not clear progress_, so the list spans both cases: each finished one capture
  // of three and added a 33.
  EXPECT_EQ(progress_.Percents(), (std::vector<int32_t>{33, 33}));
}

TEST_F(CaptureDialogTest, CancellingDuringACaptureDisablesTheButtonAndEndsWhenTheBspReturns) {
  const struct {
    const char* name;
    std::function<void(WindowHandle)> cancel;
  } cases[] = {
      {"cancel button", [](WindowHandle dialog) { ASSERT_TRUE(ui::Press(ui::FindControl(dialog, ui::kIdCancel)).ok()); }},
      {"Close item", [](WindowHandle dialog) { ASSERT_TRUE(ui::ChooseCloseItem(dialog).ok()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScript();
    // The capture lasts until it is cancelled, and the cancel itself is held until ReleaseCancel.
    // That keeps the dialog open long enough to check its state in between.
    Script().wait_for_cancel = true;
    Script().hold_cancel = true;
    StartEnrolment();
    const WindowHandle dialog = CaptureUnderWay();
    ASSERT_NE(dialog, 0u);
    c.cancel(dialog);
    ASSERT_TRUE(Script().WaitForCancel());
    // The cancel may reach the BSP before the dialog thread has finished handling the click, so
    // the thread is settled before the button is read.
    ASSERT_TRUE(thread_->Settle());
    EXPECT_FALSE(ui::GetWindowInfo(ui::FindControl(dialog, ui::kIdCancel))->Enabled());
    EXPECT_TRUE(ui::IsShown(dialog)) << "it waits for the BSP";
    Script().ReleaseCancel();
    EXPECT_EQ(Result(), com::S_FALSE);
    EXPECT_EQ(result_ & 0xFFFF, BioAPIERR_USER_CANCELLED);
    EXPECT_FALSE(ui::IsWindow(dialog));
    // Disabling the button and waiting must not lead to a second request: one click gives exactly
    // one Cancel.
    EXPECT_EQ(Script().Count("Cancel"), 1u);
    ExpectNeutralCallbacks();
  }
}

// The cancel is not held here, so the BSP returns by itself and no time has to pass. The next test
// covers a cancel that hangs.
TEST_F(CaptureDialogTest, TheEndOfTheSessionOrASuspendCancelsAndIsAnsweredAtOnce) {
  const struct {
    const char* name;
    std::function<void()> event;
  } cases[] = {
      {"end of session", [] { EXPECT_TRUE(ui::InjectQueryEndSession()); }},
      {"query suspend", [] { ui::InjectPowerBroadcast(ui::kPbtQuerySuspend); }},
      {"standby", [] { ui::InjectPowerBroadcast(ui::kPbtStandby); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScript();
    Script().wait_for_cancel = true;
    StartEnrolment();
    ASSERT_NE(CaptureUnderWay(), 0u);
    c.event();  // answered without the clock moving: the cancel reached the BSP
    EXPECT_EQ(Result(), com::S_FALSE);
    EXPECT_EQ(Script().Count("Cancel"), 1u);
  }
}

TEST_F(CaptureDialogTest, TheSessionMayEndAfterOneAndAHalfSecondsWhenTheCancelHangs) {
  Script().wait_for_cancel = true;
  Script().hold_cancel = true;
  StartEnrolment();
  ASSERT_NE(CaptureUnderWay(), 0u);
  // The call does not return until the dialog answers, and this thread has to move the clock
  // meanwhile, so it runs asynchronously.
  std::future<bool> answer = std::async(std::launch::async, ui::InjectQueryEndSession);
  ASSERT_TRUE(Script().WaitForCancel());
  // The dialog's wait starts at a moment the test cannot see: move the
  // clock in steps until it answers.
  std::uint64_t waited_ms = 0;
  // Each pass waits up to one real millisecond for the answer and then adds 100 ms of fake time.
  while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    clock_.Advance(100);
    waited_ms += 100;
  }
  EXPECT_TRUE(answer.get());
  // Steps taken before the dialog began its wait count as well, so the total may exceed 1500 but
  // an answer after fewer than 15 steps would be too early.
  EXPECT_GE(waited_ms, 1500u) << "it gave the cancel its time";
  Script().ReleaseCancel();
  EXPECT_EQ(Result(), com::S_FALSE);
}

// Choice 1 keeps the dialog at its resource size; 0 and 2 share the larger clip, and the dialog is
// laid out around it.
TEST_F(CaptureDialogTest, TheAnimationChoicePicksTheClipAndTheLargerOneResizesTheDialog) {
  const ui::Rect resource = VeinModalityResources().FindDialog(kCaptureDialog)->rect;
  const struct {
    int32_t choice;
    int frames;
    int width;
    int height;
  } cases[] = {{1, 7, 240, 200}, {0, 6, 400, 280}, {2, 6, 400, 280}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    ResetScript();
    Script().wait_for_cancel = true;
    dialog_.SetAnimationChoice(c.choice);
    StartEnrolment();
    const WindowHandle dialog = CaptureUnderWay();
    ASSERT_NE(dialog, 0u);
    const WindowHandle animation = ui::FindControl(dialog, kCaptureAnimation);
    EXPECT_EQ(ui::AnimationOf(animation)->frames, c.frames);
    EXPECT_TRUE(ui::AnimationOf(animation)->playing);
    const ui::Rect clip = ui::GetWindowInfo(animation)->rect;
    EXPECT_EQ(clip.Width(), c.width);
    EXPECT_EQ(clip.Height(), c.height);
    const ui::Rect box = *ui::GetWindowRect(dialog);
    const ui::Rect cancel = ui::GetWindowInfo(ui::FindControl(dialog, ui::kIdCancel))->rect;
    if (c.choice == 1) {
      EXPECT_EQ(box.Width(), resource.Width()) << "the resource size stays";
      EXPECT_EQ(box.Height(), resource.Height());
    } else {
      // For the 400 by 280 clip the box is 427 wide and 340 plus the button's height tall. The
      // button's top is at 300 and its middle at 200, measured within the dialog rather than on
      // the screen.
      EXPECT_EQ(box.Width(), c.width + 27);
      EXPECT_EQ(box.Height(), c.height + cancel.Height() + 60);
      EXPECT_EQ(cancel.left, c.width / 2 - cancel.Width() / 2) << "under the middle of the clip";
      EXPECT_EQ(cancel.top, c.height + 20);
    }
    const ui::Rect work = ui::GetMonitorWorkArea(dialog);
    // An odd remainder cannot be split evenly: 573 spare pixels give margins of 286 and 287, hence
    // the tolerance of 1.
    EXPECT_LE(std::abs((box.left - work.left) - (work.right - box.right)), 1) << "centred on the work area";
    clock_.Advance(500);
    ASSERT_TRUE(thread_->Settle());
    EXPECT_EQ(ui::AnimationOf(animation)->frame, 1) << "a frame each 500 ms";
    // The scripted capture ends only on a cancel, so each case has to press the button before
    // asking for the result.
    ASSERT_TRUE(ui::Press(ui::FindControl(dialog, ui::kIdCancel)).ok());
    EXPECT_EQ(Result(), com::S_FALSE);
  }
}

TEST_F(CaptureDialogTest, APairedEnrolmentHandsOutBothTemplatesOfTheControlsOutput) {
  const std::vector<uint8_t> expected_input{7, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27, 0, 0};
  // The handles are read from the first eight bytes, four each with the lowest byte first: 0x11,
  // 0, 0, 0, 0x22, 0, 0, 0 gives 0x11 and 0x22. Bytes after them do not matter, while four bytes
  // alone are invalid data and leave both handles 0.
  const struct {
    const char* name;
    std::vector<uint8_t> output;
    BioAPI_RETURN result;
    BioAPI_BIR_HANDLE first, second;
  } cases[] = {
      {"28 bytes", {0x11, 0, 0, 0, 0x22, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
       BioAPI_OK, 0x11, 0x22},
      {"the two handles alone", {0x31, 0, 0, 0, 0x32, 0, 0, 0}, BioAPI_OK, 0x31, 0x32},
      {"one handle short", {0x11, 0, 0, 0}, BioAPIERR_INVALID_DATA, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScript();
    Script().pair_output = c.output;
    BioAPI_BIR_HANDLE first = 0;
    BioAPI_BIR_HANDLE second = 0;
    // The lambda refers to locals of this pass, so Result must have returned before the pass ends.
    thread_.emplace([&] {
      return dialog_.RunEnrollPairDialog(&progress_, kBsp, BioAPI_PURPOSE_ENROLL, BioAPI_PURPOSE_VERIFY, 10000,
                                         &result_, &first, &second);
    });
    dialog_thread_ = thread_->ThreadId();
    for (int i = 0; i < 3; ++i) {
      const WindowHandle prompt = Prompt();
      ASSERT_NE(prompt, 0u);
      ASSERT_TRUE(ui::Press(ui::FindControl(prompt, ui::kIdOk)).ok());
    }
    // Two results are kept apart: the return value says that the call was carried out, and result_
    // says whether its output was usable. Even the short output therefore returns S_OK.
    EXPECT_EQ(Result(), com::S_OK) << "the call ran";
    EXPECT_EQ(result_, c.result);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(Script().pair_input, expected_input);
    EXPECT_EQ(Script().live_blocks, 0) << "the control's output is freed";
  }
}

// The refused installation is the only call made: Enroll is not reached, and there are no
// callbacks to replace afterwards. The BSP's code is passed on whole in result_, and the return
// value is just E_FAIL.
TEST_F(CaptureDialogTest, CallbacksTheBspRefusesEndTheRunBeforeAnyDialog) {
  Script().set_callbacks_result = 0x0100010A;
  StartEnrolment();
  const WindowHandle prompt = Prompt();
  ASSERT_NE(prompt, 0u);
  ASSERT_TRUE(ui::Press(ui::FindControl(prompt, ui::kIdOk)).ok());
  EXPECT_EQ(Result(), com::E_FAIL);
  EXPECT_EQ(result_, 0x0100010Au);
  EXPECT_EQ(Script().Calls(), std::vector<std::string>{"SetGUICallbacks"});
}

// Called straight from the test thread, which works because the pointers are checked before any
// prompt is shown; otherwise the call would wait for an answer nobody gives.
TEST_F(CaptureDialogTest, ARunNeedsAnAdapterAndAResultLocation) {
  BioAPI_BIR_HANDLE handle = 0;
  EXPECT_EQ(dialog_.RunEnrollDialog(nullptr, kBsp, 3, 10000, &result_, &handle), com::E_POINTER);
  EXPECT_EQ(dialog_.RunEnrollPairDialog(&progress_, kBsp, 3, 1, 10000, nullptr, &handle, &handle), com::E_POINTER);
  EXPECT_TRUE(ui::TopLevelWindows().empty());
  EXPECT_TRUE(Script().Calls().empty());
}

// Calls the static callback directly, with no dialog behind it. The response is still set to 3
// when the call is refused, so the caller does not read an unset value.
TEST(CaptureDialogCallbackTest, ACaptureReportedWithoutADialogIsRefused) {
  BioAPI_GUI_RESPONSE response = 0;
  EXPECT_EQ(CQ410CaptureDlg::CaptureDialogStateCallback(nullptr, 0, &response, 1, 0, nullptr),
            BioAPIERR_INVALID_POINTER);
  EXPECT_EQ(response, 3);
  // Only the fourth argument differs, 5 instead of 1: the missing dialog is an error for a
  // reported capture, not for every message.
  EXPECT_EQ(CQ410CaptureDlg::CaptureDialogStateCallback(nullptr, 0, &response, 5, 0, nullptr), BioAPI_OK);
}

}  // namespace
}  // namespace torven::vein
