// Rendering reads window state only: a dialog animated by its own thread's
// timer is drawn from another thread without waiting on it.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/timer.h"
#include "platform/ui/ui_driver.h"
#include "tests/platform/ui/test_dialogs.h"

namespace torven::platform::ui {
namespace {

constexpr std::uintptr_t kBlink = 1;

// Shows and hides the picture on every tick; ends on a button.
LResult Blinking(WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) {
  switch (message) {
    case kWmInitDialog:
      return SetTimer(dialog, kBlink, 100).ok();
    case kWmTimer: {
      const WindowHandle picture = GetDlgItem(dialog, 1001);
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
    const Result<Rendering> drawn_meanwhile = RenderWindow(dialog);
    ASSERT_TRUE(drawn_meanwhile.ok());
    ASSERT_TRUE(thread.Settle());
    const Result<Rendering> settled = RenderWindow(dialog);
    ASSERT_TRUE(settled.ok());
    EXPECT_EQ(settled->Find(picture) != nullptr, tick % 2 == 0) << tick;
  }
  ASSERT_TRUE(Press(GetDlgItem(dialog, kIdOk)).ok());
  EXPECT_EQ(thread.Result(), kIdOk);
}

}  // namespace
}  // namespace torven::platform::ui
