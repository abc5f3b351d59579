#include "platform/kernel/deadline.h"

#include "platform/clock.h"
#include "platform/wait.h"

namespace torven::platform::kernel {
namespace {

// Short enough that a test advancing a FakeClock sees its waiters react at
// once; long enough not to burn a core.
constexpr std::chrono::nanoseconds kFakeClockSlice = std::chrono::microseconds(500);

}  // namespace

Deadline::Deadline(std::uint32_t timeout_ms)
    : infinite_(timeout_ms == kInfinite),
      fake_(clock::IsFake()),
      end_ms_(clock::MonotonicMs() + timeout_ms) {}

bool Deadline::HasPassed() const {
  if (infinite_) return false;
  if (clock::IsFake() != fake_) return true;
  return clock::MonotonicMs() >= end_ms_;
}

std::optional<std::chrono::nanoseconds> Deadline::NextSleep() const {
  if (infinite_) return std::nullopt;
  if (fake_) return kFakeClockSlice;
  const std::uint64_t now = clock::MonotonicMs();
  return std::chrono::milliseconds(end_ms_ > now ? end_ms_ - now : 0);
}

}  // namespace torven::platform::kernel
