// Captures under the provider's guide dialog over a scripted sensor: the
// dialog on the calling thread, the loop on its worker, and the ways the
// two end each other.
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "tests/veinprovider/provider/capture_flow_fixture.h"
#include "veinprovider/guide_ui/guide_ids.h"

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

// Renders the guide and checks that of its pictures only `shown` is drawn,
// at the size of the six-frame bitmaps; the PNG drawn (empty on a failure).
std::vector<std::uint8_t> DrawnStep(ui::WindowHandle dialog, std::uint32_t shown) {
  SCOPED_TRACE(shown);
  const platform::Result<ui::Rendering> rendering = ui::RenderWindow(dialog);
  if (!rendering.ok()) {
    ADD_FAILURE() << "not rendered";
    return {};
  }
  for (const std::uint32_t id : guide_ui::GuidePictures(guide_ui::kGuideVerifySixFrames)) {
    const ui::RenderedItem* item = rendering->Find(ui::FindControl(dialog, id));
    EXPECT_EQ(item != nullptr, id == shown) << id;
    if (item == nullptr) continue;
    EXPECT_EQ(item->image_width, 400) << id;
    EXPECT_EQ(item->image_height, 280) << id;
  }
  return rendering->png;
}

// While the loop waits for the finger, the guide's own timer moves its
// pictures on in their order, whatever the loop does: each step draws the
// one picture shown, at its bitmap's size, and a picture unlike the step
// before; a full cycle draws the first picture again.
TEST_F(GuidedCaptureTest, TheGuidesPicturesAnimateInTheirOrderWhileTheLoopWaits) {
  ui::DialogThread thread([&] { return Capture(); });  // no finger: the loop runs until it is ended
  const ui::WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  std::vector<std::vector<std::uint8_t>> drawn;
  for (const std::uint32_t shown : {1001, 1002, 1003, 1004, 1005, 1008, 1001}) {
    thread.Settle();
    drawn.push_back(DrawnStep(dialog, shown));
    if (drawn.size() > 1) EXPECT_NE(drawn.back(), drawn[drawn.size() - 2]) << shown;
    clock_.Advance(750);
  }
  EXPECT_EQ(drawn.back(), drawn.front()) << "a full cycle shows the first picture again";
  ASSERT_TRUE(ui::Press(ui::FindControl(dialog, ui::kIdCancel)).ok());
  EXPECT_EQ(thread.Result(), 0x01000118);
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
