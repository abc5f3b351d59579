// Captures under the provider's guide dialog over a scripted sensor: the
// dialog on the calling thread, the loop on its worker, and the ways the
// two end each other.
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/ui_driver.h"
#include "tests/veinprovider/provider/capture_flow_fixture.h"

namespace torven::veinprovider::testing {
namespace {

namespace ui = platform::ui;

constexpr std::uint64_t kFinger = 0x5EED0017;

class GuidedCaptureTest : public CaptureFlowTest {
 protected:
  ui::LResult Capture() {
    return static_cast<ui::LResult>(CaptureWithGuide(context_, BioAPI_PURPOSE_VERIFY, -1, pair_, nullptr));
  }
  ui::WindowHandle DialogWindow() {
    ui::WindowHandle window = 1;
    EXPECT_EQ(sessions_->GetDialogWindow(kFlowHandle, window), BioAPI_OK);
    return window;
  }
  bool CancelFlag() {
    bool cancel = true;
    EXPECT_EQ(sessions_->GetCancel(kFlowHandle, cancel), BioAPI_OK);
    return cancel;
  }
};

TEST_F(GuidedCaptureTest, TheWorkerEndsTheDialogWithThePairOfASteadyFinger) {
  sensor_.Show(SteadyFinger(kFinger));
  ui::DialogThread thread([&] { return Capture(); });
  EXPECT_EQ(thread.Result(), BioAPI_OK);
  EXPECT_EQ(sensor_.Log().back(), "close");
  EXPECT_EQ(sensor_.OpenNow(), 0);
  EXPECT_EQ(DialogWindow(), 0u) << "the ended dialog is forgotten";
  EXPECT_NE(pair_[imaging::kImageBytes + 1000], 0) << "the reference frame reached the caller";
}

TEST_F(GuidedCaptureTest, CancelAndPowerEventsInTheDialogEndTheCapture) {
  struct Case {
    const char* name;
    void (*act)(ui::WindowHandle dialog);
  };
  const Case cases[] = {
      {"cancel button", [](ui::WindowHandle dialog) { ASSERT_TRUE(ui::Press(ui::FindControl(dialog, ui::kIdCancel)).ok()); }},
      {"suspend", [](ui::WindowHandle) { ui::InjectPowerBroadcast(ui::kPbtSuspend); }},
      {"end of session", [](ui::WindowHandle) { (void)ui::InjectQueryEndSession(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::DialogThread thread([&] { return Capture(); });  // no finger: the loop runs until it is ended
    const ui::WindowHandle dialog = thread.WaitForWindow();
    ASSERT_NE(dialog, 0u);
    c.act(dialog);
    EXPECT_EQ(thread.Result(), 0x01000118);
    EXPECT_EQ(sensor_.OpenNow(), 0);
    EXPECT_FALSE(CancelFlag()) << "the dialog's own cancel leaves no cancel behind";
  }
}

TEST_F(GuidedCaptureTest, ACancelOfTheSessionEndsTheLoopAndTheDialog) {
  ui::DialogThread thread([&] { return Capture(); });
  ASSERT_NE(thread.WaitForWindow(), 0u);
  ASSERT_EQ(sessions_->SetCancel(kFlowHandle, true), BioAPI_OK);
  EXPECT_EQ(thread.Result(), 0x01000118);
  EXPECT_TRUE(CancelFlag()) << "the canceller's flag is not swallowed";
}

TEST_F(GuidedCaptureTest, ASensorThatFailsClosesTheDialogWithItsCode) {
  struct Case {
    const char* name;
    SensorStep step;
    BioAPI_RETURN expected;
  };
  const Case cases[] = {
      {"open", SensorStep::kOpen, 0x02000011},
      {"frame", SensorStep::kFrame, 0x02000011},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sensor_.Answer(c.step, {17});
    ui::DialogThread thread([&] { return Capture(); });
    EXPECT_EQ(thread.Result(), c.expected);
    EXPECT_EQ(sensor_.OpenNow(), 0);
    EXPECT_EQ(DialogWindow(), 0u);
  }
}

}  // namespace
}  // namespace torven::veinprovider::testing
