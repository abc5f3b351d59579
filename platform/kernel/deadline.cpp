/*
 * Fixes the end of a wait as a millisecond value on the injectable clock and tells wait loops how
 * long each blocking call may sleep. AwaitDescriptor shows the intended use: block for at most
 * NextSleep, look at the result, then ask HasPassed before going round again.
 */
#include "platform/kernel/deadline.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

#include "platform/clock.h"
#include "platform/wait.h"

namespace torven::platform::kernel {
namespace {

// Short enough that a test advancing a FakeClock sees its waiters react at
// once; long enough not to burn a core.
constexpr std::chrono::nanoseconds kFakeClockSlice = std::chrono::microseconds(500);

}  // namespace

// For kInfinite the sum in end_ms_ means nothing, but both methods test infinite_ before reading
// it.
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
  // The test keeps the unsigned difference from wrapping: end 1000 at now 1005 gives 0, at now 990
  // it gives 10 ms.
  return std::chrono::milliseconds(end_ms_ > now ? end_ms_ - now : 0);
}

bool AwaitDescriptor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd ready{fd, events, 0};
    const auto slice = deadline.NextSleep();
    timespec wait{};
    if (slice) {
      wait.tv_sec = static_cast<time_t>(slice->count() / 1000000000);
      wait.tv_nsec = static_cast<long>(slice->count() % 1000000000);
    }
    const int result = ::ppoll(&ready, 1, slice ? &wait : nullptr, nullptr);
    if (result > 0 || (result < 0 && errno != EINTR)) return true;
    // Checked only after a poll, so a time-out of 0 still looks at the descriptor once. EINTR also
    // lands here, and the next round works out its sleep afresh.
    if (deadline.HasPassed()) return false;
  }
}

}  // namespace torven::platform::kernel
