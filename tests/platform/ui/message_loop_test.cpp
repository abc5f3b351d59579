// One thread's message loop: sending, posting, quitting and timers on the
// injectable clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {
namespace {

class MessageLoopTest : public ::testing::Test {
 protected:
  MessageLoopTest() {
    WindowSpec spec;
    spec.class_name = u"TorvenLoopTest";
    // The procedure already runs during CreateWindow, so `handled_` starts each test with
    // kWmCreate in it. Its answer, twice wparam, lets a test recognise its own send.
    window_ = OwnedWindow(*CreateWindow(spec, [this](WindowHandle, std::uint32_t message, WParam wparam, LParam) {
      handled_.push_back({message, wparam});
      return static_cast<LResult>(wparam) * 2;
    }));
  }
  // The queue belongs to the thread, which the tests share, so messages left over would turn up in
  // the next test. This body runs while the window and the clock still exist.
  ~MessageLoopTest() override {
    while (PeekMessage()) {
    }
  }

  // Takes and dispatches all that is ready now.
  void Pump() {
    while (const auto message = PeekMessage()) DispatchMessage(*message);
  }
  // A timer message carries the timer's id in wparam, so comparing the whole pair keeps the timers
  // apart.
  int Ticks(WParam id) const {
    return static_cast<int>(std::count(handled_.begin(), handled_.end(), std::pair<std::uint32_t, WParam>{kWmTimer, id}));
  }

  // Members are destroyed in reverse order: the window goes first, while its procedure can still
  // write to `handled_`, and the clock goes last.
  FakeClock clock_;
  std::vector<std::pair<std::uint32_t, WParam>> handled_;
  OwnedWindow window_;
};

TEST_F(MessageLoopTest, SendRunsTheProcedureAtOnceAndPostWaitsForTheLoop) {
  EXPECT_EQ(SendMessage(window_.Get(), kWmUser, 21, 0), 42);
  ASSERT_TRUE(PostMessage(window_.Get(), kWmUser + 1, 1, 0).ok());
  ASSERT_TRUE(PostMessage(window_.Get(), kWmUser + 2, 2, 0).ok());
  EXPECT_EQ(handled_.size(), 2u);  // kWmCreate and the sent one
  Pump();
  ASSERT_EQ(handled_.size(), 4u);
  EXPECT_EQ(handled_[2].first, kWmUser + 1);
  EXPECT_EQ(handled_[3].first, kWmUser + 2);
  // A send to a handle without a window answers 0 and reaches no procedure.
  EXPECT_EQ(SendMessage(0x7FFFFFF0, kWmUser, 1, 0), 0);
}

TEST_F(MessageLoopTest, QuitEndsGetMessageOnceThePostedMessagesAreTaken) {
  ASSERT_TRUE(PostMessage(window_.Get(), kWmUser, 7, 0).ok());
  PostQuitMessage(3);
  Message message;
  ASSERT_TRUE(GetMessage(message));
  EXPECT_EQ(message.message, kWmUser);
  // GetMessage still fills in the message when it returns false, which is how the exit code 3
  // arrives in wparam.
  EXPECT_FALSE(GetMessage(message));
  EXPECT_EQ(message.message, kWmQuit);
  EXPECT_EQ(message.wparam, 3u);
}

TEST_F(MessageLoopTest, EachPassedIntervalGivesOneTickAndAKilledTimerGivesNoMore) {
  ASSERT_TRUE(SetTimer(window_.Get(), 1, 750).ok());
  ASSERT_TRUE(SetTimer(window_.Get(), 2, 1000).ok());
  Pump();
  EXPECT_EQ(Ticks(1), 0);
  // One short of the 750 interval, so nothing may be due yet.
  clock_.Advance(749);
  Pump();
  EXPECT_EQ(Ticks(1), 0);
  clock_.Advance(1);
  Pump();
  EXPECT_EQ(Ticks(1), 1);
  // A jump of a minute counts every second of it.
  clock_.Advance(60000 - 750);
  Pump();
  // The clock now stands 60000 after both timers were set: 60000 / 1000 = 60 ticks, and 60000 /
  // 750 = 80 with the earlier one included. Missed intervals are not merged into one tick.
  EXPECT_EQ(Ticks(2), 60);
  EXPECT_EQ(Ticks(1), 80);
  ASSERT_TRUE(KillTimer(window_.Get(), 2).ok());
  EXPECT_EQ(KillTimer(window_.Get(), 2).error(), kErrorInvalidParameter);
  clock_.Advance(5000);
  Pump();
  // The 5000 would have brought five more had the timer lived.
  EXPECT_EQ(Ticks(2), 60);
  EXPECT_EQ(SetTimer(0x7FFFFFF0, 1, 10).error(), kErrorInvalidWindowHandle);
}

// Does without the fixture, whose fake clock would already be in place when the timer is set.
TEST(MessageLoopClockTest, ATimerSetOnTheRealClockStartsAgainOnAFakeOneAndBack) {
  const OwnedWindow window(*CreateWindow(WindowSpec{u"TorvenLoopTest", u"", 0, 0, {}, 0, 0, 0}));
  ASSERT_TRUE(SetTimer(window.Get(), 1, 1000).ok());
  {
    FakeClock clock;  // far behind the real clock
    EXPECT_FALSE(PeekMessage());
    clock.Advance(999);
    EXPECT_FALSE(PeekMessage());
    clock.Advance(1);
    const auto tick = PeekMessage();
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->message, kWmTimer);
    // Leaves 3600 intervals due and untaken when the fake clock goes; the timer must start afresh
    // on the real clock and drop them.
    clock.Advance(3600 * 1000);
  }
  // An hour of fake time does not pour out on the real clock.
  EXPECT_FALSE(PeekMessage());
}

TEST_F(MessageLoopTest, ADestroyedWindowsTimersGoWithIt) {
  ASSERT_TRUE(SetTimer(window_.Get(), 1, 10).ok());
  // Assigning an empty OwnedWindow destroys the window. Its timer would otherwise have 1000 / 10 =
  // 100 ticks due.
  window_ = OwnedWindow();
  clock_.Advance(1000);
  EXPECT_FALSE(PeekMessage());
}

}  // namespace
}  // namespace torven::platform::ui
