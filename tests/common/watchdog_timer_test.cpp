/*
 * Checks when a WatchdogTimer counts as expired: by its time-out, by Stop, and after a restart.
 * The time-out runs on a FakeClock that the tests move by hand, while the watcher is a real
 * thread, so expected expiries are polled for in real time.
 */
#include "common/sync/watchdog_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace torven::sync {
namespace {

// Polls in real time for a watcher thread that is already due to end.
bool ExpiresSoon(const WatchdogTimer& watch) {
  // The limit uses the real steady clock, as the fake one stands still while this loop waits.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!watch.Expired()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(WatchdogTimerTest, NotExpiredBeforeTheFirstStart) {
  auto watch = WatchdogTimer::Create();
  ASSERT_NE(watch, nullptr);
  EXPECT_FALSE(watch->Expired());
}

TEST(WatchdogTimerTest, ZeroTimeOutExpiresAtOnce) {
  platform::FakeClock clock;
  auto watch = WatchdogTimer::Create();
  ASSERT_TRUE(watch->Start(0));
  EXPECT_TRUE(ExpiresSoon(*watch));
}

TEST(WatchdogTimerTest, ExpiresWhenTheClockPassesTheTimeOut) {
  // Declared before the timer, so it is destroyed after it.
  platform::FakeClock clock;
  auto watch = WatchdogTimer::Create();
  ASSERT_TRUE(watch->Start(3000));
  // 1 ms is left of 3000. The short real sleep gives the watcher a chance to expire too early.
  clock.Advance(2999);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(watch->Expired());
  // Now exactly 3000 ms have passed: reaching the time-out is enough.
  clock.Advance(1);
  EXPECT_TRUE(ExpiresSoon(*watch));
}

TEST(WatchdogTimerTest, NoLimitRunsUntilStopped) {
  platform::FakeClock clock;
  auto watch = WatchdogTimer::Create();
  ASSERT_TRUE(watch->Start(-1));
  // A year is 31,536,000,000 ms, more than 32 bits hold; ULL keeps the product from overflowing
  // int.
  clock.Advance(365ULL * 24 * 3600 * 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(watch->Expired());
  watch->Stop();
  // Stop itself makes the timer expired, so no polling is needed.
  EXPECT_TRUE(watch->Expired());
}

TEST(WatchdogTimerTest, RestartBeginsAFreshWatch) {
  platform::FakeClock clock;
  auto watch = WatchdogTimer::Create();
  ASSERT_TRUE(watch->Start(0));
  ASSERT_TRUE(ExpiresSoon(*watch));
  // With no limit the new watch cannot run out, so a true here could only be left over from the
  // first one.
  ASSERT_TRUE(watch->Start(-1));
  EXPECT_FALSE(watch->Expired());
}

}  // namespace
}  // namespace torven::sync
