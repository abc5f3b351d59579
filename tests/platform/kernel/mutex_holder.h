// Test helpers: a mutex held by another thread, and one-off waits made from
// another thread, so tests can see the mutex as other threads see it.
#pragma once

#include <future>
#include <thread>

#include "platform/mutex.h"

namespace torven::platform::testing {

// Acquires `mutex` on a thread of its own and holds it until Finish.
class MutexHolder {
 public:
  enum class Ending { kRelease, kEndWithoutRelease };

  explicit MutexHolder(Mutex& mutex) {
    std::promise<WaitResult> acquired;
    std::future<WaitResult> result = acquired.get_future();
    thread_ = std::thread([&mutex, acquired = std::move(acquired), finish = finish_.get_future()]() mutable {
      acquired.set_value(mutex.Wait(kInfinite));
      if (finish.get() == Ending::kRelease) (void)mutex.Release();
    });
    acquired_ = result.get();
  }
  ~MutexHolder() { Finish(Ending::kRelease); }
  MutexHolder(const MutexHolder&) = delete;
  MutexHolder& operator=(const MutexHolder&) = delete;

  WaitResult acquired() const { return acquired_; }

  // Lets the thread release (or not) and end; returns once it has ended.
  void Finish(Ending ending) {
    if (!thread_.joinable()) return;
    finish_.set_value(ending);
    thread_.join();
  }

 private:
  std::promise<Ending> finish_;
  std::thread thread_;
  WaitResult acquired_ = WaitResult::kFailed;
};

// Waits on `mutex` from a new thread, releases at once what it acquired, and
// returns how the wait ended.
inline WaitResult WaitFromOtherThread(Mutex& mutex, std::uint32_t timeout_ms = 0) {
  WaitResult result = WaitResult::kFailed;
  std::thread([&] {
    result = mutex.Wait(timeout_ms);
    if (result == WaitResult::kSignalled || result == WaitResult::kAbandoned) (void)mutex.Release();
  }).join();
  return result;
}

}  // namespace torven::platform::testing
