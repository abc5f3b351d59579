// The end of a wait, measured on the injectable clock.
//
// A blocking call can only sleep on real time, and fake time moves without
// the sleeper knowing; so under a FakeClock a waiter sleeps in short real
// slices and looks at the clock after each, while under the real clock it
// sleeps until the deadline. Infinite waits sleep until woken.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace torven::platform::kernel {

class Deadline {
 public:
  // `timeout_ms` from now; kInfinite never passes.
  explicit Deadline(std::uint32_t timeout_ms);

  // True once the deadline is reached. A clock swapped (fake for real or
  // back) during the wait ends it, since the two clocks' times do not compare.
  bool HasPassed() const;

  // How long one blocking call may sleep for real before looking again;
  // nullopt when it may sleep until woken.
  std::optional<std::chrono::nanoseconds> NextSleep() const;

 private:
  bool infinite_;
  bool fake_;
  std::uint64_t end_ms_;
};

// Waits until `fd` is ready for `events` (poll's), or has an end or an error
// to report (the next call on it tells which); false once `deadline` passed
// first.
bool AwaitDescriptor(int fd, short events, const Deadline& deadline);

}  // namespace torven::platform::kernel
