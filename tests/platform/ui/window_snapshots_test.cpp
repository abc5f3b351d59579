#include "platform/ui/render/window_snapshots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "platform/thread.h"
#include "platform/ui/window_messages.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::ui {
namespace {

constexpr std::uint32_t kWaitMs = 10000;  // real-time bound on a thread that should settle at once

// A shown and a hidden window on a thread of their own that waits in its
// message loop until it is told to close.
class WindowThread {
 public:
  WindowThread() {
    std::promise<std::uint32_t> started;
    auto thread_id = started.get_future();
    thread_ = std::thread([this, &started] {
      shown_ = *CreateWindow({u"#32770", u"撮影の実行", kWsPopup | kWsCaption | kWsVisible, 0, {0, 0, 300, 200}, 0, 0, 0},
                             [](WindowHandle window, std::uint32_t message, WParam, LParam) -> LResult {
                               if (message == kWmClose) {
                                 (void)DestroyWindow(window);
                                 PostQuitMessage(0);
                               }
                               return 0;
                             });
      hidden_ = *CreateWindow({u"#32770", u"hidden", kWsPopup | kWsCaption, 0, {0, 0, 300, 200}, 0, 0, 0});
      started.set_value(CurrentThreadId());
      Message message;
      while (GetMessage(message)) (void)DispatchMessage(message);
      (void)DestroyWindow(hidden_);
    });
    thread_id_ = thread_id.get();
  }
  ~WindowThread() {
    (void)PostMessage(shown_, kWmClose, 0, 0);
    thread_.join();
  }
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  bool Settle() const { return WaitForInputIdle(thread_id_, kWaitMs); }

 private:
  WindowHandle shown_ = 0;
  WindowHandle hidden_ = 0;
  std::uint32_t thread_id_ = 0;
  std::thread thread_;
};

class WindowSnapshotsTest : public torven::testing::MachineRootTest {};

TEST_F(WindowSnapshotsTest, EachShownWindowIsPicturedOnceAndHiddenOnesNot) {
  const WindowThread windows;
  ASSERT_TRUE(windows.Settle());
  std::ostringstream told;
  { const WindowSnapshots snapshots(root(), told); }  // its last look catches what the watch had not yet
  EXPECT_EQ(told.str(), "saved " + (root() / "dialog-1.png").string() + "\n");
  EXPECT_GT(std::filesystem::file_size(root() / "dialog-1.png"), 0u);
}

}  // namespace
}  // namespace torven::platform::ui
