// Captures through the provider module's exports over the driver and the
// simulated K-7 with a simulated finger: the state-callback path with the
// messages the application hears, and how callbacks end a capture.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/ui_driver.h"
#include "sim/finger/finger_placement.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace torven::testing {
namespace {

constexpr std::uint64_t kFinger = 0x5EED0017;

// What the application's callbacks heard, and how the state callback answers.
struct Listener {
  std::vector<BioAPI_GUI_MESSAGE> messages;
  BioAPI_GUI_RESPONSE response_to_waiting = 0;
  BioAPI_RETURN answer = BioAPI_OK;
  int streamed = 0;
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
    for (std::uint32_t i = 0; i < bitmap->Bitmap.Length; ++i) self.streamed_lit_pixel |= pixels[i] != 0;
    return BioAPI_OK;
  }
};

class CaptureTest : public ProviderModuleTest {
 protected:
  CaptureTest() : sensor_(Plug()) {
    EXPECT_EQ(Load(), BioAPI_OK);
    EXPECT_EQ(Attach(kSensing), BioAPI_OK);
    EXPECT_EQ(sp().SetGUICallbacks(kSensing, &Listener::Stream, &listener_, &Listener::State, &listener_), BioAPI_OK);
  }
  ~CaptureTest() override { (void)Unload(); }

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
  ASSERT_GE(listener_.messages.size(), 3u);
  EXPECT_EQ(listener_.messages.front(), 0u);
  EXPECT_EQ(listener_.messages[1], 5u) << "the finger is seen on the first frame";
  EXPECT_EQ(listener_.messages.back(), 1u);
  EXPECT_GT(listener_.streamed, 0);
  EXPECT_FALSE(listener_.streamed_lit_pixel) << "the vein image never reaches the application";
}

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

// Without a state callback the provider shows its own guide dialog.
class GuidedCaptureTest : public ProviderModuleTest {
 protected:
  GuidedCaptureTest() : sensor_(Plug()) {
    EXPECT_EQ(Load(), BioAPI_OK);
    EXPECT_EQ(Attach(kSensing), BioAPI_OK);
  }
  ~GuidedCaptureTest() override { (void)Unload(); }

  platform::ui::LResult Capture() {
    return static_cast<platform::ui::LResult>(sp().Capture(kSensing, BioAPI_PURPOSE_VERIFY, 0, nullptr, &captured_,
                                                           -1, nullptr));
  }

  PluggedSensor sensor_;
  BioAPI_BIR_HANDLE captured_ = 0;
};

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
  ASSERT_NE(thread.WaitForWindow(), 0u);
  platform::ui::InjectPowerBroadcast(platform::ui::kPbtSuspend);
  EXPECT_EQ(thread.Result(), 0x01000118);
}

TEST_F(GuidedCaptureTest, TheWorkerEndsTheDialogWhenTheFingerIsCaptured) {
  ASSERT_TRUE(sim::PlaceFinger(sensor_.instance_id, kFinger).ok());
  platform::ui::DialogThread thread([&] { return Capture(); });
  EXPECT_EQ(thread.Result(), BioAPI_OK);
  BioAPI_BIR_HEADER header{};
  EXPECT_EQ(sp().GetHeaderFromHandle(kSensing, captured_, &header), BioAPI_OK);
}

}  // namespace
}  // namespace torven::testing
