// The injectable clock: every time-out, sleep and timestamp of the system goes
// through here, so tests replace real time with a FakeClock and never wait for
// a real time-out.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace torven::platform {

// Broken-down local time, as the system's logs and settings record it.
struct LocalTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;        // 1..12
  std::uint16_t day_of_week = 0;  // 0 = Sunday
  std::uint16_t day = 0;          // 1..31
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

namespace clock {

// Milliseconds on a monotonic clock (like GetTickCount64); never goes back.
TORVEN_PLATFORM_API std::uint64_t MonotonicMs();

// Wall time as a FILETIME: 100-ns intervals since 1601-01-01 UTC.
TORVEN_PLATFORM_API std::uint64_t FileTimeNow();

// Wall time in the machine's local time zone.
TORVEN_PLATFORM_API LocalTime LocalNow();

// Converts a FILETIME to local broken-down time (machine's time zone).
TORVEN_PLATFORM_API LocalTime ToLocalTime(std::uint64_t file_time);

// Sleeps for `ms` on the current clock. Under a FakeClock the clock is
// advanced by `ms` at once instead, so polling loops run without delay.
TORVEN_PLATFORM_API void Sleep(std::uint32_t ms);

// True while a FakeClock is installed.
TORVEN_PLATFORM_API bool IsFake();

// A counter that changes whenever a FakeClock moves; waits that poll the
// fake clock use it to notice a move between two looks.
TORVEN_PLATFORM_API std::uint64_t FakeGeneration();

}  // namespace clock

// Replaces the process clock while it lives (one at a time). Time stands
// still until Advance() or a clock::Sleep() moves it.
class TORVEN_PLATFORM_API FakeClock {
 public:
  // Starts at the given monotonic ms and FILETIME (defaults: 1000 ms and
  // 2026-01-01 00:00:00 UTC).
  explicit FakeClock(std::uint64_t monotonic_ms = 1000,
                     std::uint64_t file_time = 134116992000000000ULL);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void Advance(std::uint64_t ms);
  // Sets the wall time (monotonic time is left alone).
  void SetFileTime(std::uint64_t file_time);
};

}  // namespace torven::platform
