/*
 * Checks that a FakeClock takes over the clock functions while it lives, moves only when advanced
 * or slept on, and gives the real clock back when it ends. A last test breaks a file time down
 * into local calendar fields.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace torven::platform {
namespace {

TEST(FakeClockTest, StandsStillUntilAdvancedOrSlept) {
  FakeClock fake(5000);
  EXPECT_TRUE(clock::IsFake());
  EXPECT_EQ(clock::MonotonicMs(), 5000u);
  EXPECT_EQ(clock::MonotonicMs(), 5000u);
  fake.Advance(250);
  clock::Sleep(3000);  // must not block for real
  // 5000 + 250 + 3000 = 8250: a sleep moves the fake clock just as Advance does.
  EXPECT_EQ(clock::MonotonicMs(), 8250u);
}

TEST(FakeClockTest, WallTimeMovesWithMonotonicTime) {
  FakeClock fake(0, 134116992000000000ULL);  // 2026-01-01 00:00:00 UTC
  fake.Advance(1500);
  // File times count units of 100 ns, 10000 to the millisecond, so 1500 ms add 15000000.
  EXPECT_EQ(clock::FileTimeNow(), 134116992000000000ULL + 15000000ULL);
}

TEST(FakeClockTest, RealClockReturnsWhenFakeEnds) {
  { FakeClock fake(1); }
  EXPECT_FALSE(clock::IsFake());
  EXPECT_GT(clock::FileTimeNow(), 134116992000000000ULL);
}

TEST(ClockTest, LocalTimeBreaksDownFileTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-03-04 05:06:07.890 UTC, a Wednesday.
  const std::uint64_t file_time = 116444736000000000ULL + 1772600767ULL * 10000000ULL + 8900000ULL;
  // The value is the Unix epoch as a file time, plus the seconds since then, plus 890 ms, all in
  // units of 100 ns.
  const LocalTime local = clock::ToLocalTime(file_time);
  EXPECT_EQ(local.year, 2026);
  EXPECT_EQ(local.month, 3);
  EXPECT_EQ(local.day, 4);
  // Days count from Sunday as 0.
  EXPECT_EQ(local.day_of_week, 3);
  EXPECT_EQ(local.hour, 5);
  EXPECT_EQ(local.minute, 6);
  EXPECT_EQ(local.second, 7);
  EXPECT_EQ(local.milliseconds, 890);
}

}  // namespace
}  // namespace torven::platform
