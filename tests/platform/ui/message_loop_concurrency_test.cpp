// Messages between threads: a send waits for the owner to pump, two
// threads sending to each other answer each other meanwhile, a thread that
// ends answers what it still had, and a FakeClock moved by another thread
// wakes a loop waiting for its timer.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {
namespace {

// Both lie above kWmUser, the range left to programs, so messages the system sends a window are
// not mistaken for them.
constexpr std::uint32_t kAsk = kWmUser + 1;
constexpr std::uint32_t kDone = kWmUser + 2;

WindowSpec Plain() {
  WindowSpec spec;
  spec.class_name = u"TorvenThreadTest";
  return spec;
}

TEST(MessageLoopConcurrencyTest, ASendFromAnotherThreadRunsOnTheOwnerWhenItPumps) {
  // Written inside the procedure, and only for kAsk, so it names the thread that ran the send and
  // not the one that created the window.
  std::atomic<std::uint32_t> ran_on{0};
  const OwnedWindow window(*CreateWindow(Plain(), [&](WindowHandle, std::uint32_t message, WParam wparam, LParam) {
    if (message == kAsk) ran_on = CurrentThreadId();
    return static_cast<LResult>(wparam + 1);
  }));
  std::promise<LResult> answer;
  std::thread sender([&, handle = window.Get()] {
    answer.set_value(SendMessage(handle, kAsk, 41, 0));
    EXPECT_TRUE(PostMessage(handle, kDone, 0, 0).ok());
  });
  // The sender stays in SendMessage until this thread pumps and posts kDone only afterwards, so
  // one GetMessage serves both. Joining the sender before this call would hang.
  Message message;
  ASSERT_TRUE(GetMessage(message));  // answers the send, then takes the post
  sender.join();
  EXPECT_EQ(message.message, kDone);
  EXPECT_EQ(answer.get_future().get(), 42);
  EXPECT_EQ(ran_on, CurrentThreadId());
}

TEST(MessageLoopConcurrencyTest, TwoThreadsSendingToEachOtherAnswerEachOtherWhileTheyWait) {
  // The second window has to be created on the thread that will pump for it, so its handle comes
  // back through a promise.
  std::promise<WindowHandle> other_window;
  const OwnedWindow mine(*CreateWindow(Plain(), [](WindowHandle, std::uint32_t message, WParam wparam, LParam) {
    return message == kAsk ? static_cast<LResult>(wparam * 10) : 0;
  }));
  std::thread other([&, my_handle = mine.Get()] {
    // Its window, when asked, asks the first thread's window in turn.
    const OwnedWindow theirs(*CreateWindow(Plain(), [my_handle](WindowHandle, std::uint32_t message, WParam wparam, LParam) {
      return message == kAsk ? SendMessage(my_handle, kAsk, wparam + 1, 0) : 0;
    }));
    other_window.set_value(theirs.Get());
    Message message;
    while (GetMessage(message) && message.message != kDone) DispatchMessage(message);
  });
  const WindowHandle theirs = other_window.get_future().get();
  // The 4 reaches the other thread, which sends 5 back to this thread's window and gets 5 * 10 =
  // 50. This thread is still inside its own SendMessage then, so a waiting send must serve
  // incoming ones or both threads would hang.
  EXPECT_EQ(SendMessage(theirs, kAsk, 4, 0), 50);
  // Ends the other thread's loop; its window is then destroyed on the thread that owns it.
  ASSERT_TRUE(PostMessage(theirs, kDone, 0, 0).ok());
  other.join();
}

TEST(MessageLoopConcurrencyTest, AThreadThatEndsAnswersWhatWasSentAndTakesItsWindowsAlong) {
  std::promise<WindowHandle> made;
  std::promise<void> may_end;
  std::thread owner([&] {
    // Keeps the bare handle and no OwnedWindow, so leaving the lambda destroys nothing and the
    // window goes only with its thread. The procedure would answer 7, which tells a handled send
    // from the 0 expected below.
    auto window = CreateWindow(Plain(), [](WindowHandle, std::uint32_t, WParam, LParam) { return LResult{7}; });
    made.set_value(*window);
    may_end.get_future().wait();  // ends without pumping or destroying
  });
  const WindowHandle window = made.get_future().get();
  // Nothing waits for the send to arrive, so the thread may end before or after it. Either order
  // must answer 0.
  std::future<LResult> answer = std::async(std::launch::async, [window] { return SendMessage(window, kAsk, 0, 0); });
  may_end.set_value();
  owner.join();
  EXPECT_EQ(answer.get(), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(PostMessage(window, kAsk, 0, 0).error(), kErrorInvalidWindowHandle);
}

TEST(MessageLoopConcurrencyTest, AClockMovedByAnotherThreadWakesALoopWaitingForItsTimer) {
  // Stands before SetTimer so that the 100 is counted in fake time. The clock may move before or
  // after GetMessage starts to wait, and the tick must come in both cases.
  FakeClock clock;
  const OwnedWindow window(*CreateWindow(Plain()));
  ASSERT_TRUE(SetTimer(window.Get(), 9, 100).ok());
  std::thread mover([&clock] { clock.Advance(100); });
  Message message;
  ASSERT_TRUE(GetMessage(message));
  mover.join();
  EXPECT_EQ(message.message, kWmTimer);
  EXPECT_EQ(message.wparam, 9u);
}

TEST(MessageLoopConcurrencyTest, PostThreadMessageReachesAThreadWithAQueueOnly) {
  std::promise<std::uint32_t> thread_id;
  // A thread has no message queue until it first asks for messages. The peek therefore comes
  // before the id is handed out; otherwise the post could find no queue.
  std::thread receiver([&] {
    (void)PeekMessage();
    thread_id.set_value(CurrentThreadId());
    Message message;
    ASSERT_TRUE(GetMessage(message));
    EXPECT_EQ(message.window, 0u);
    EXPECT_EQ(message.message, kDone);
  });
  const std::uint32_t id = thread_id.get_future().get();
  ASSERT_TRUE(PostThreadMessage(id, kDone, 0, 0).ok());
  receiver.join();
  // After the join the thread and its queue are gone, so the same id is refused.
  EXPECT_EQ(PostThreadMessage(id, kDone, 0, 0).error(), kErrorInvalidThreadId);
}

}  // namespace
}  // namespace torven::platform::ui
