// Rendering reads window state only: a dialog animated by its own thread's
// timer is drawn from another thread without waiting on it, and another
// process's window is drawn from what the session shares, its picture by
// its owner.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/session_desktop.h"
#include "platform/ui/timer.h"
#include "platform/ui/ui_driver.h"
#include "tests/platform/ui/test_dialogs.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::ui {
namespace {

// These tests draw a window from outside the thread or the process that owns it. In the first, a
// dialog on its own thread blinks a picture on a 100 ms timer driven by a fake clock, and the test
// draws it both during and after each tick. In the second, a child process owns the window: it
// sends 'r' once the picture is set, the test finds and draws the window, and a posted kWmQuit
// ends the child.
constexpr std::uintptr_t kBlink = 1;

// Shows and hides the picture on every tick; ends on a button.
LResult Blinking(WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) {
  switch (message) {
    case kWmInitDialog:
      return SetTimer(dialog, kBlink, 100).ok();
    case kWmTimer: {
      const WindowHandle picture = GetDlgItem(dialog, 1001);
      // The new state is the opposite of the present one, so it depends on how many ticks were
      // handled: hidden after one, shown after two.
      return ShowWindow(picture, !GetWindowInfo(picture)->Visible()).ok();
    }
    case kWmCommand:
      return EndDialog(dialog, CommandId(wparam)).ok();
    default:
      return 0;
  }
}

TEST(WindowRendererConcurrencyTest, ADialogAnimatedByItsThreadIsDrawnFromAnother) {
  FakeClock clock;
  DialogThread thread([] { return DialogBoxParam(testing::TestResources(), testing::kTestDialog, 0, Blinking, 0); });
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  const WindowHandle picture = GetDlgItem(dialog, 1001);
  for (int tick = 1; tick <= 4; ++tick) {
    clock.Advance(100);
    // The dialog's thread may be anywhere in its tick here, so only success is checked, not
    // whether the picture is in the drawing.
    const Result<Rendering> drawn_meanwhile = RenderWindow(dialog);
    ASSERT_TRUE(drawn_meanwhile.ok());
    // Once the tick has been handled the outcome is fixed: no picture after ticks 1 and 3, a
    // picture after 2 and 4.
    ASSERT_TRUE(thread.Settle());
    const Result<Rendering> settled = RenderWindow(dialog);
    ASSERT_TRUE(settled.ok());
    EXPECT_EQ(settled->Find(picture) != nullptr, tick % 2 == 0) << tick;
  }
  ASSERT_TRUE(Press(GetDlgItem(dialog, kIdOk)).ok());
  EXPECT_EQ(thread.Result(), kIdOk);
}

class OtherProcessRenderingTest : public torven::testing::MachineRootTest {
 protected:
  // The child is forked before this process joins the desktop.
  void SetUp() override { LeaveSessionDesktop(); }
};

TEST_F(OtherProcessRenderingTest, AnotherProcessesWindowIsDrawnWithThePictureItsOwnerHolds) {
  torven::testing::ChildProcess child([](torven::testing::Link& link) {
    WindowSpec spec;
    spec.class_name = u"TorvenRenderedElsewhere";
    spec.text = u"Elsewhere";
    spec.style = kWsPopup | kWsVisible | kWsCaption;
    spec.rect = {50, 50, 250, 200};
    const OwnedWindow window(*CreateWindow(spec));
    const OwnedWindow picture(*CreateWindow(
        {.class_name = std::u16string(kStaticClass), .style = kWsChild | kWsVisible | kSsBitmap,
         .rect = {10, 10, 40, 30}, .parent = window.Get(), .id = 7}));
    // The bitmap is 12 by 8 in a control of 30 by 20, so the sizes the test reads can come only
    // from the bitmap.
    auto bitmap = std::make_shared<Bitmap>(12, 8, 1);
    bitmap->palette[1] = 0xFF0000;
    if (!SetControlImage(picture.Get(), std::move(bitmap)).ok()) return 2;
    // Sent last, so that the test does not look for the window before its picture is set.
    link.Send('r');
    Message message;
    while (GetMessage(message)) DispatchMessage(message);
    return 0;
  });
  ASSERT_EQ(child.link().Receive(), 'r');
  const WindowHandle window = FindWindow(u"TorvenRenderedElsewhere", u"Elsewhere");
  ASSERT_NE(window, 0u);
  const Result<Rendering> drawn = RenderWindow(window);
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  EXPECT_EQ(drawn->width, 200);
  const RenderedItem* picture = drawn->Find(GetDlgItem(window, 7));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->image_width, 12);
  EXPECT_EQ(picture->image_height, 8);
  // Ends the child's message loop, after which it returns 0; it returns 2 when the picture could
  // not be set.
  ASSERT_TRUE(PostMessage(window, kWmQuit, 0, 0).ok());
  EXPECT_EQ(child.Join(), 0);
}

}  // namespace
}  // namespace torven::platform::ui
