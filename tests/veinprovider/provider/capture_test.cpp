// Captures through the provider module's exports over the driver and the
// simulated K-7 with a simulated finger: the state-callback path with the
// messages the application hears, how callbacks end a capture, and the
// sensor's busy lock shared with other processes.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/ui_driver.h"
#include "sim/finger/finger_placement.h"
#include "tests/support/child_process.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"
#include "veinprovider/provider/attach_session.h"

namespace torven::testing {
namespace {

constexpr std::uint64_t kFinger = 0x5EED0017;

// What the application's callbacks heard, and how the state callback answers.
struct Listener {
  std::vector<BioAPI_GUI_MESSAGE> messages;
  // Written for message 0 alone; for other messages the response is left as the provider set it.
  BioAPI_GUI_RESPONSE response_to_waiting = 0;
  BioAPI_RETURN answer = BioAPI_OK;
  int streamed = 0;
  // Stays true once any byte of any streamed bitmap was non-zero, so a single lit pixel in a long
  // capture is not lost.
  bool streamed_lit_pixel = false;

  static BioAPI_RETURN State(void* context, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response,
                             BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
    auto& self = *static_cast<Listener*>(context);
    self.messages.push_back(message);
    if (message == 0) *response = self.response_to_waiting;
    return self.answer;
  }
  static BioAPI_RETURN Stream(void* context, const BioAPI_GUI_BITMAP* bitmap) {
    auto& self = *static_cast<Listener*>(context);
    ++self.streamed;
    const auto* pixels = static_cast<const std::uint8_t*>(bitmap->Bitmap.Data);
    // Looks at every byte of the bitmap up to its stated length, and joins the result to what
    // earlier bitmaps gave.
    for (std::uint32_t i = 0; i < bitmap->Bitmap.Length; ++i) self.streamed_lit_pixel |= pixels[i] != 0;
    return BioAPI_OK;
  }
};

// Plugs the sensor in first, since the module must find it when it attaches. Both callbacks are
// registered together because the provider refuses a state callback without a streaming one.
class CaptureTest : public ProviderModuleTest {
 protected:
  CaptureTest() : sensor_(Plug()) {
    EXPECT_EQ(Load(), BioAPI_OK);
    EXPECT_EQ(Attach(kSensing), BioAPI_OK);
    EXPECT_EQ(sp().SetGUICallbacks(kSensing, &Listener::Stream, &listener_, &Listener::State, &listener_), BioAPI_OK);
  }
  ~CaptureTest() override { (void)Unload(); }

  // The time-out of -1 sets no limit, so without a finger the capture lasts until a callback ends
  // it.
  BioAPI_RETURN Capture(BioAPI_BIR_PURPOSE purpose = BioAPI_PURPOSE_VERIFY) {
    return sp().Capture(kSensing, purpose, 0, nullptr, &captured_, -1, nullptr);
  }

  PluggedSensor sensor_;
  Listener listener_;
  BioAPI_BIR_HANDLE captured_ = 0;
};

TEST_F(CaptureTest, ASteadyFingerGivesACaptureRecordOfTheImagePair) {
  ASSERT_TRUE(sim::PlaceFinger(sensor_.instance_id, kFinger).ok());
  ASSERT_EQ(Capture(), BioAPI_OK);
  BioAPI_BIR_HEADER header{};
  ASSERT_EQ(sp().GetHeaderFromHandle(kSensing, captured_, &header), BioAPI_OK);
  EXPECT_EQ(header.Type, 0x02);
  EXPECT_EQ(header.Purpose, BioAPI_PURPOSE_VERIFY);
  // Guards the indexed reads below, which need at least two messages.
  ASSERT_GE(listener_.messages.size(), 3u);
  EXPECT_EQ(listener_.messages.front(), 0u);
  EXPECT_EQ(listener_.messages[1], 5u) << "the finger is seen on the first frame";
  EXPECT_EQ(listener_.messages.back(), 1u);
  // Needed beside the next check, which would also pass if no bitmap had been streamed.
  EXPECT_GT(listener_.streamed, 0);
  EXPECT_FALSE(listener_.streamed_lit_pixel) << "the vein image never reaches the application";
}

// No finger is placed, yet message 0 still arrives and gives the callback its chance to answer.
// Response 2 ends the run with message 3; a returned 7 ends it with message 2 and becomes
// 0x01000007.
TEST_F(CaptureTest, TheStateCallbackEndsTheCaptureAndHearsHow) {
  struct Case {
    const char* name;
    BioAPI_GUI_RESPONSE response;
    BioAPI_RETURN answer;
    BioAPI_RETURN expected;
    std::vector<BioAPI_GUI_MESSAGE> heard;
  };
  const Case cases[] = {
      {"cancel at the first frame", 2, BioAPI_OK, 0x01000118, {0, 3}},
      {"an error of the callback", 0, 7, 0x01000007, {0, 2}},
  };
  for (const Case& c : cases) {
    listener_ = Listener{{}, c.response, c.answer};
    EXPECT_EQ(Capture(), c.expected) << c.name;
    EXPECT_EQ(listener_.messages, c.heard) << c.name;
  }
}

TEST_F(CaptureTest, ACaptureWhileAnotherProcessHoldsTheSensorIsRefused) {
  // The child takes the mutex by the name the provider uses for this sensor, reports with 'h' that
  // it holds it, and keeps it until the parent sends a byte. Exit code 1 means it did not get the
  // mutex, 2 that the release failed.
  ChildProcess other([&](Link& parent) {
    auto mutex = platform::Mutex::Create(veinprovider::CaptureMutexName(sensor_.instance_id));
    if (!mutex || (*mutex)->Wait(0) != platform::WaitResult::kSignalled) return 1;
    parent.Send('h');
    parent.Receive();
    return (*mutex)->Release().ok() ? 0 : 2;
  });
  ASSERT_EQ(other.link().Receive(), 'h');
  listener_.response_to_waiting = 2;  // a capture that got past the lock ends at once
  EXPECT_EQ(Capture(), 0x01000119u);
  EXPECT_TRUE(listener_.messages.empty()) << "refused before the sensor is used";
  other.link().Send('x');
  // Waiting for the child's exit makes sure the mutex was released before the next capture tries
  // it.
  EXPECT_EQ(other.Join(), 0);

  // Clears the cancelling response set above, which would otherwise end the second capture at its
  // first message.
  listener_ = Listener{};
  ASSERT_TRUE(sim::PlaceFinger(sensor_.instance_id, kFinger).ok());
  EXPECT_EQ(Capture(), BioAPI_OK) << "the sensor is free again";
}

// The application of an operation that stands at its first "waiting for a
// finger", with the sensor's busy lock held, until the test releases it;
// then it cancels.
struct HeldAtFirstFrame {
  // The operation's side fulfils reached and waits on release; the test does the reverse.
  std::promise<void> reached;
  std::promise<void> release;
  bool held = false;

  // May be called from the callback and again after the operation returns. A promise can be
  // fulfilled once only and throws the second time, so held lets just the first call through.
  void Reach() {
    if (!std::exchange(held, true)) reached.set_value();
  }
  static BioAPI_RETURN State(void* context, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response,
                             BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
    auto& self = *static_cast<HeldAtFirstFrame*>(context);
    if (message != 0) return BioAPI_OK;
    // Blocks at the first message 0 alone. A later one goes straight to the cancel, since a
    // promise hands out its future only once.
    if (!self.held) {
      self.Reach();
      self.release.get_future().wait();
    }
    *response = 2;
    return BioAPI_OK;
  }
};

// Runs both orders, because each operation has to take the lock and also respect the other's. The
// first operation stands in its callback for as long as the second is tried in another process.
TEST_F(CaptureTest, CaptureAndEnrolmentOnOneSensorExcludeEachOtherAcrossProcesses) {
  using Operation = std::function<BioAPI_RETURN(ProviderEntries&)>;
  const Operation capture = [](ProviderEntries& sp) {
    BioAPI_BIR_HANDLE record = 0;
    return sp.Capture(kSensing, BioAPI_PURPOSE_VERIFY, 0, nullptr, &record, -1, nullptr);
  };
  const Operation enrol = [](ProviderEntries& sp) {
    BioAPI_BIR_HANDLE record = 0;
    return sp.Enroll(kSensing, BioAPI_PURPOSE_ENROLL, 0, nullptr, nullptr, &record, nullptr, -1, nullptr, nullptr);
  };
  struct Case {
    const char* what;
    Operation first, second;
  };
  for (const Case& c : {Case{"an enrolment, then a capture", enrol, capture},
                        Case{"a capture, then an enrolment", capture, enrol}}) {
    SCOPED_TRACE(c.what);
    HeldAtFirstFrame held;
    ASSERT_EQ(sp().SetGUICallbacks(kSensing, &Listener::Stream, &listener_, &HeldAtFirstFrame::State, &held),
              BioAPI_OK);
    // The other process's application cancels any capture that gets past
    // the lock; its exit status is the low byte of its operation's result.
    ChildProcess other([&](Link& parent) {
      Listener cancelling{{}, 2};
      if (sp().SetGUICallbacks(kSensing, &Listener::Stream, &cancelling, &Listener::State, &cancelling) !=
          BioAPI_OK) {
        return 1;
      }
      if (parent.Receive() != 'g') return 2;
      return static_cast<int>(c.second(sp()) & 0xFF);
    });
    // Needs its own thread, as the callback blocks inside the operation until the test releases
    // it.
    std::future<BioAPI_RETURN> first = std::async(std::launch::async, [&] {
      const BioAPI_RETURN result = c.first(sp());
      // If the operation ends without any message 0, this still wakes the test, which would
      // otherwise wait on reached for ever.
      held.Reach();
      return result;
    });
    held.reached.get_future().wait();
    other.link().Send('g');
    // The child must finish before the release below; otherwise the first operation could give up
    // the lock while the second is still trying.
    EXPECT_EQ(other.Join(), 0x19) << "0x01000119: the sensor is in use";
    held.release.set_value();
    EXPECT_EQ(first.get(), 0x01000118u) << "the first ran until its application cancelled";
  }
}

// Without a state callback the provider shows its own guide dialog.
class GuidedCaptureTest : public ProviderModuleTest {
 protected:
  GuidedCaptureTest() : sensor_(Plug()) {
    EXPECT_EQ(Load(), BioAPI_OK);
    EXPECT_EQ(Attach(kSensing), BioAPI_OK);
  }
  ~GuidedCaptureTest() override { (void)Unload(); }

  // Runs on the dialog thread; the cast gives the result code the type a DialogThread function
  // returns.
  platform::ui::LResult Capture() {
    return static_cast<platform::ui::LResult>(sp().Capture(kSensing, BioAPI_PURPOSE_VERIFY, 0, nullptr, &captured_,
                                                           -1, nullptr));
  }

  PluggedSensor sensor_;
  BioAPI_BIR_HANDLE captured_ = 0;
};

// With no finger placed and no time limit, the press of the cancel button is what ends the call.
// It gives the same code as a cancelling state callback, 0x01000118.
TEST_F(GuidedCaptureTest, CancelInTheGuideDialogEndsTheCapture) {
  platform::ui::DialogThread thread([&] { return Capture(); });
  const platform::ui::WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(platform::ui::TextOf(dialog), u"撮影の実行");
  EXPECT_TRUE(platform::ui::IsShown(platform::ui::FindControl(dialog, 1001)));
  EXPECT_FALSE(platform::ui::IsShown(platform::ui::FindControl(dialog, 1002)));
  ASSERT_TRUE(platform::ui::Press(platform::ui::FindControl(dialog, platform::ui::kIdCancel)).ok());
  EXPECT_EQ(thread.Result(), 0x01000118);
}

TEST_F(GuidedCaptureTest, ThePowerGoingDownCancelsTheCapture) {
  platform::ui::DialogThread thread([&] { return Capture(); });
  // The broadcast is sent once the dialog is up, so that there is a window to receive it.
  ASSERT_NE(thread.WaitForWindow(), 0u);
  platform::ui::InjectPowerBroadcast(platform::ui::kPbtSuspend);
  EXPECT_EQ(thread.Result(), 0x01000118);
}

// The finger is there before the dialog opens and nothing is pressed, so the dialog has to close
// by itself. The header is read after Result() has waited for the call that fills captured_.
TEST_F(GuidedCaptureTest, TheWorkerEndsTheDialogWhenTheFingerIsCaptured) {
  ASSERT_TRUE(sim::PlaceFinger(sensor_.instance_id, kFinger).ok());
  platform::ui::DialogThread thread([&] { return Capture(); });
  EXPECT_EQ(thread.Result(), BioAPI_OK);
  BioAPI_BIR_HEADER header{};
  EXPECT_EQ(sp().GetHeaderFromHandle(kSensing, captured_, &header), BioAPI_OK);
}

}  // namespace
}  // namespace torven::testing
