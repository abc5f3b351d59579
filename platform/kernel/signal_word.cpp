/*
 * Waits on and raises a 32-bit word through Linux futexes. WaitForSignal tries to take the signal,
 * checks the deadline and sleeps, in a loop; the kernel compares the word with kClear before
 * sleeping, so a raise that falls between the try and the sleep is not lost. The acquire loads
 * pair with the release store in RaiseSignal, so a waiter sees what the raiser wrote beforehand.
 */
#include "platform/kernel/signal_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include "platform/kernel/deadline.h"

namespace torven::platform::kernel {
namespace {

constexpr std::uint32_t kClear = 0;
constexpr std::uint32_t kSet = 1;

// Waiter and waker must pass the same Sharing, as a private wake does not find a shared waiter.
int FutexOp(int op, Sharing sharing) {
  return sharing == Sharing::kThisProcess ? (op | FUTEX_PRIVATE_FLAG) : op;
}

bool TryTake(std::uint32_t& word, Take take) {
  std::atomic_ref<std::uint32_t> state(word);
  std::uint32_t seen = state.load(std::memory_order_acquire);
  if (take == Take::kLeaveSet) return seen != kClear;
  // A failed exchange reloads `seen`: a spurious failure tries again, while a word already cleared
  // by another waiter ends the loop with false.
  while (seen != kClear) {
    if (state.compare_exchange_weak(seen, kClear, std::memory_order_acquire, std::memory_order_acquire)) {
      return true;
    }
  }
  return false;
}

// Sleeps while the word is clear, for at most `sleep`. Returns on a wake, a
// time-out, a signal or a word no longer clear alike: the caller looks again.
void SleepWhileClear(std::uint32_t& word, Sharing sharing, std::optional<std::chrono::nanoseconds> sleep) {
  timespec relative{};
  if (sleep) {
    relative.tv_sec = static_cast<time_t>(sleep->count() / 1'000'000'000);
    relative.tv_nsec = static_cast<long>(sleep->count() % 1'000'000'000);
  }
  syscall(SYS_futex, &word, FutexOp(FUTEX_WAIT, sharing), kClear, sleep ? &relative : nullptr, nullptr, 0);
}

}  // namespace

WaitResult WaitForSignal(std::uint32_t& word, Take take, Sharing sharing, std::uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    // Tried before the deadline check, so a time-out of 0 can still succeed and a signal raised
    // during the last sleep counts.
    if (TryTake(word, take)) return WaitResult::kSignalled;
    if (deadline.HasPassed()) return WaitResult::kTimeout;
    SleepWhileClear(word, sharing, deadline.NextSleep());
  }
}

void RaiseSignal(std::uint32_t& word, Sharing sharing) {
  // Stored before the wake, or a woken waiter could find the word still clear and go back to
  // sleep.
  std::atomic_ref<std::uint32_t>(word).store(kSet, std::memory_order_release);
  syscall(SYS_futex, &word, FutexOp(FUTEX_WAKE, sharing), INT_MAX, nullptr, nullptr, 0);
}

void ClearSignal(std::uint32_t& word) {
  std::atomic_ref<std::uint32_t>(word).store(kClear, std::memory_order_release);
}

bool IsSignalRaised(std::uint32_t& word) {
  return std::atomic_ref<std::uint32_t>(word).load(std::memory_order_acquire) != kClear;
}

}  // namespace torven::platform::kernel
