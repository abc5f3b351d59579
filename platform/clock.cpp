/*
 * Serves monotonic time, wall time and sleeping from either the system clocks or one process-wide
 * fake state. Each call checks the active flag to choose its source. A FakeClock fills that state
 * and switches it on, and its destructor switches it off. Moves of the fake time also change a
 * generation counter, so polling waits can notice them.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <cassert>
#include <chrono>
#include <thread>

namespace torven::platform {
namespace {

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000ULL;

// Each field is atomic by itself but they are not updated as a group, so a reader may see one
// clock moved before the other.
struct FakeState {
  std::atomic<bool> active{false};
  std::atomic<std::uint64_t> monotonic_ms{0};
  std::atomic<std::uint64_t> file_time{0};
  std::atomic<std::uint64_t> generation{0};
};

FakeState& Fake() {
  static FakeState state;
  return state;
}

std::uint64_t RealFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kUnixEpochAsFileTime + static_cast<std::uint64_t>(now.tv_sec) * kFileTimeTicksPerSecond +
         static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

void AdvanceFake(std::uint64_t ms) {
  Fake().monotonic_ms += ms;
  // A millisecond is 10,000 ticks of 100 ns, so 250 ms adds 2,500,000.
  Fake().file_time += ms * 10000;
  // Raised last, so a waiter that sees the new generation also sees the new times.
  ++Fake().generation;
}

}  // namespace

namespace clock {

std::uint64_t MonotonicMs() {
  if (Fake().active) return Fake().monotonic_ms;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

std::uint64_t FileTimeNow() { return Fake().active ? Fake().file_time.load() : RealFileTime(); }

LocalTime ToLocalTime(std::uint64_t file_time) {
  // Times before 1970 are clamped to the Unix epoch, since the unsigned subtraction would
  // otherwise wrap.
  const std::uint64_t since_epoch = file_time > kUnixEpochAsFileTime ? file_time - kUnixEpochAsFileTime : 0;
  const time_t seconds = static_cast<time_t>(since_epoch / kFileTimeTicksPerSecond);
  tm parts{};
  localtime_r(&seconds, &parts);
  LocalTime local;
  local.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
  local.month = static_cast<std::uint16_t>(parts.tm_mon + 1);
  local.day_of_week = static_cast<std::uint16_t>(parts.tm_wday);
  local.day = static_cast<std::uint16_t>(parts.tm_mday);
  local.hour = static_cast<std::uint16_t>(parts.tm_hour);
  local.minute = static_cast<std::uint16_t>(parts.tm_min);
  local.second = static_cast<std::uint16_t>(parts.tm_sec);
  // The ticks left within the second, cut to whole milliseconds: 1,234,567 gives 123.
  local.milliseconds = static_cast<std::uint16_t>((since_epoch % kFileTimeTicksPerSecond) / 10000);
  return local;
}

LocalTime LocalNow() { return ToLocalTime(FileTimeNow()); }

void Sleep(std::uint32_t ms) {
  if (Fake().active) {
    AdvanceFake(ms);
    // Lets other threads run, since a polling loop under the fake clock never really blocks.
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool IsFake() { return Fake().active; }

std::uint64_t FakeGeneration() { return Fake().generation; }

}  // namespace clock

FakeClock::FakeClock(std::uint64_t monotonic_ms, std::uint64_t file_time) {
  assert(!Fake().active && "one FakeClock at a time");
  Fake().monotonic_ms = monotonic_ms;
  Fake().file_time = file_time;
  ++Fake().generation;
  // Switched on last, so no reader gets the fake clock before its start values are in place.
  Fake().active = true;
}

FakeClock::~FakeClock() {
  Fake().active = false;
  // Tells waits that the time source has changed back.
  ++Fake().generation;
}

void FakeClock::Advance(std::uint64_t ms) { AdvanceFake(ms); }

void FakeClock::SetFileTime(std::uint64_t file_time) {
  Fake().file_time = file_time;
  ++Fake().generation;
}

}  // namespace torven::platform
