// Messages that do not wait the usual way, between threads: a send with a
// time-out (on the injectable clock) or that gives up on a hung thread, a
// notification that does not wait at all, a broadcast to every top-level
// window, and threads attaching their input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <utility>
#include <vector>
#include <thread>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "platform/ui/desktop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {
namespace window_calls_concurrency_test {

constexpr std::uint32_t kAsk = kWmUser + 11;
constexpr std::uint32_t kDone = kWmUser + 12;

WindowSpec TopLevel() {
  WindowSpec spec;
  spec.class_name = u"TorvenCallsThreadTest";
  spec.style = kWsPopup;
  return spec;
}

// A window on a thread of its own that asks for a message once, then stays
// busy (asking for none) until released, then pumps until kDone. Its
// procedure counts kAsk and answers wparam + 1.
class BusyOwner {
 public:
  BusyOwner() : thread_([this] { Run(); }) { window_ = made_.get_future().get(); }
  ~BusyOwner() {
    Release();
    (void)PostMessage(window_, kDone, 0, 0);
    thread_.join();
  }

  WindowHandle Window() const { return window_; }
  std::uint32_t ThreadId() const { return thread_id_; }
  int Asked() const { return asked_; }
  void Release() {
    if (!released_.exchange(true)) release_.set_value();
  }

 private:
  void Run() {
    const OwnedWindow window(
        *CreateWindow(TopLevel(), [this](WindowHandle, std::uint32_t message, WParam wparam, LParam) {
          if (message != kAsk) return LResult{0};
          ++asked_;
          return static_cast<LResult>(wparam + 1);
        }));
    (void)PeekMessage();
    thread_id_ = CurrentThreadId();
    made_.set_value(window.Get());
    release_.get_future().wait();
    Message message;
    while (GetMessage(message) && message.message != kDone) DispatchMessage(message);
  }

  std::promise<WindowHandle> made_;
  std::promise<void> release_;
  std::atomic<bool> released_{false};
  std::atomic<int> asked_{0};
  std::uint32_t thread_id_ = 0;
  WindowHandle window_ = 0;
  std::thread thread_;
};

// SendMessageTimeout while another thread keeps moving the fake clock: its
// answer, the error it left and the fake time it took.
struct TimedSend {
  LResult sent = 0;
  LResult result = -1;
  Win32Error error = 0;
  std::uint64_t took_ms = 0;
};

TimedSend SendWhileTimePasses(FakeClock& clock, WindowHandle window, std::uint32_t flags, std::uint32_t timeout_ms) {
  TimedSend timed;
  const std::uint64_t start = clock::MonotonicMs();
  std::atomic<bool> returned{false};
  // Past the send's time-out time only creeps (10 ms a real millisecond): a
  // sender slow to start still reaches its own time-out, but does not find
  // the owner hung by fake time that passed before it sent.
  std::thread mover([&] {
    while (!returned) {
      if (clock::MonotonicMs() - start > timeout_ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      clock.Advance(10);
      std::this_thread::yield();
    }
  });
  SetLastWin32Error(0);
  timed.sent = SendMessageTimeout(window, kAsk, 1, 0, flags, timeout_ms, &timed.result);
  timed.error = LastWin32Error();
  returned = true;
  mover.join();
  timed.took_ms = clock::MonotonicMs() - start;
  return timed;
}

TEST(SendMessageTimeoutConcurrencyTest, ABusyThreadTimesOutAHungOneFailsAtOnceAndAPumpingOneAnswers) {
  FakeClock clock;
  BusyOwner owner;

  // Busy but not yet hung: the send waits its 100 ms of fake time.
  TimedSend timed = SendWhileTimePasses(clock, owner.Window(), kSmtoAbortIfHung, 100);
  EXPECT_EQ(timed.sent, 0);
  EXPECT_EQ(timed.error, kErrorTimeout);
  EXPECT_GE(timed.took_ms, 100u);
  EXPECT_EQ(timed.result, -1);

  // Not asking for kHungAfterMs: hung, so an abort-if-hung send fails
  // without waiting, and any other send waits its time.
  clock.Advance(kHungAfterMs);
  // (That it never waited shows below: the owner is never asked it. Fake
  // time still moves while it runs, so its duration shows nothing.)
  timed = SendWhileTimePasses(clock, owner.Window(), kSmtoAbortIfHung, 1000);
  EXPECT_EQ(timed.sent, 0);
  EXPECT_EQ(timed.error, kErrorTimeout);
  timed = SendWhileTimePasses(clock, owner.Window(), kSmtoNormal, 1000);
  EXPECT_EQ(timed.error, kErrorTimeout);
  EXPECT_GE(timed.took_ms, 1000u);

  // Pumping again: it answers the late sends (their answers dropped) and
  // the next; the one given up on at once never reached it.
  owner.Release();
  ASSERT_TRUE(WaitForInputIdle(owner.ThreadId(), 60000));
  EXPECT_EQ(owner.Asked(), 2);
  LResult result = -1;
  EXPECT_NE(SendMessageTimeout(owner.Window(), kAsk, 41, 0, kSmtoAbortIfHung, 60000, &result), 0);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(owner.Asked(), 3);

  SetLastWin32Error(0);
  EXPECT_EQ(SendMessageTimeout(0x7FFFFFF0, kAsk, 0, 0, kSmtoNormal, 10, &result), 0);
  EXPECT_EQ(LastWin32Error(), kErrorInvalidWindowHandle);
}

TEST(SendMessageTimeoutConcurrencyTest, TheWaitingSenderAnswersWhatIsSentToItUnlessItBlocks) {
  FakeClock clock;
  int heard = 0;
  const OwnedWindow mine(*CreateWindow(TopLevel(), [&](WindowHandle, std::uint32_t message, WParam, LParam) {
    if (message == kAsk) ++heard;
    return LResult{7};
  }));
  // Asked, their window asks mine in turn (giving up after 100 ms) and
  // answers what it got plus one.
  std::promise<WindowHandle> made;
  std::thread other([&, my_handle = mine.Get()] {
    const auto ask_mine = [my_handle](WindowHandle, std::uint32_t message, WParam, LParam) {
      if (message != kAsk) return LResult{0};
      LResult mine_said = 0;
      (void)SendMessageTimeout(my_handle, kAsk, 0, 0, kSmtoNormal, 100, &mine_said);
      return mine_said + 1;
    };
    const OwnedWindow theirs(*CreateWindow(TopLevel(), ask_mine));
    made.set_value(theirs.Get());
    Message message;
    while (GetMessage(message) && message.message != kDone) DispatchMessage(message);
  });
  const WindowHandle theirs = made.get_future().get();

  // Time stands still: their send to mine cannot time out.
  LResult result = 0;
  EXPECT_NE(SendMessageTimeout(theirs, kAsk, 0, 0, kSmtoNormal, 60000, &result), 0);
  EXPECT_EQ(result, 8);
  EXPECT_EQ(heard, 1);
  const TimedSend timed = SendWhileTimePasses(clock, theirs, kSmtoBlock, kInfinite);
  EXPECT_NE(timed.sent, 0);
  EXPECT_EQ(timed.result, 1);  // their send to mine timed out
  EXPECT_EQ(heard, 1);
  (void)PeekMessage();  // the late send is answered now
  EXPECT_EQ(heard, 2);

  ASSERT_TRUE(PostMessage(theirs, kDone, 0, 0).ok());
  other.join();
}

TEST(SendNotifyMessageConcurrencyTest, TheOwnThreadRunsItAtOnceAnotherThreadLater) {
  int here = 0;
  const OwnedWindow mine(*CreateWindow(TopLevel(), [&](WindowHandle, std::uint32_t message, WParam, LParam) {
    if (message == kAsk) ++here;
    return LResult{0};
  }));
  ASSERT_TRUE(SendNotifyMessage(mine.Get(), kAsk, 0, 0).ok());
  EXPECT_EQ(here, 1);

  BusyOwner owner;
  ASSERT_TRUE(SendNotifyMessage(owner.Window(), kAsk, 0, 0).ok());  // returns while the owner is busy
  EXPECT_EQ(owner.Asked(), 0);
  owner.Release();
  ASSERT_TRUE(WaitForInputIdle(owner.ThreadId(), 60000));
  EXPECT_EQ(owner.Asked(), 1);
  EXPECT_EQ(SendNotifyMessage(0x7FFFFFF0, kAsk, 0, 0).error(), kErrorInvalidWindowHandle);
}

TEST(BroadcastConcurrencyTest, EveryTopLevelWindowOfEveryThreadHearsItButNoChildOrMessageOnlyWindow) {
  BusyOwner owner;
  owner.Release();
  ASSERT_TRUE(WaitForInputIdle(owner.ThreadId(), 60000));
  std::map<WindowHandle, int> heard;
  const WindowProcedure count = [&](WindowHandle window, std::uint32_t message, WParam, LParam) {
    if (message == kAsk) ++heard[window];
    return LResult{5};
  };
  const OwnedWindow first(*CreateWindow(TopLevel(), count));
  const OwnedWindow second(*CreateWindow(TopLevel(), count));
  WindowSpec child_spec = TopLevel();
  child_spec.style = kWsChild;
  child_spec.parent = first.Get();
  const OwnedWindow child(*CreateWindow(child_spec, count));
  const auto message_only = MessageWindow::Create();
  ASSERT_TRUE(message_only.ok());

  EXPECT_EQ(SendMessage(kHwndBroadcast, kAsk, 0, 0), 0);
  ASSERT_TRUE(SendNotifyMessage(kHwndBroadcast, kAsk, 0, 0).ok());
  LResult result = -1;
  EXPECT_NE(SendMessageTimeout(kHwndBroadcast, kAsk, 0, 0, kSmtoNormal, 60000, &result), 0);
  ASSERT_TRUE(PostMessage(kHwndBroadcast, kAsk, 0, 0).ok());
  while (const auto posted = PeekMessage()) DispatchMessage(*posted);
  ASSERT_TRUE(WaitForInputIdle(owner.ThreadId(), 60000));

  EXPECT_EQ(heard, (std::map<WindowHandle, int>{{first.Get(), 4}, {second.Get(), 4}}));
  EXPECT_EQ(owner.Asked(), 4);
  EXPECT_FALSE((*message_only)->PeekMessage());
}

TEST(AttachThreadInputConcurrencyTest, PairsAreRecordedUntilDetachedOrTheThreadEnds) {
  const OwnedWindow mine(*CreateWindow(TopLevel()));
  const std::uint32_t me = CurrentThreadId();
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  std::uint32_t other_id = 0;
  {
    BusyOwner other;
    other_id = other.ThreadId();
    EXPECT_TRUE(AttachThreadInput(me, other_id, true));
    EXPECT_EQ(AttachedThreadInputs(), (Pairs{{me, other_id}}));
    EXPECT_TRUE(AttachThreadInput(me, other_id, false));
    EXPECT_FALSE(AttachThreadInput(me, other_id, false));
    EXPECT_TRUE(AttachedThreadInputs().empty());
    EXPECT_FALSE(AttachThreadInput(me, me, true));
    EXPECT_FALSE(AttachThreadInput(me, 0x7FFFFFF0, true));
    EXPECT_TRUE(AttachThreadInput(other_id, me, true));
  }
  EXPECT_TRUE(AttachedThreadInputs().empty());
  EXPECT_FALSE(AttachThreadInput(me, other_id, true));
}

}  // namespace window_calls_concurrency_test
}  // namespace torven::platform::ui
