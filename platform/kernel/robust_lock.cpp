/*
 * Turns a pthread mutex into a lock with a time-out, by trying it once and then blocking in
 * bounded steps until it is acquired or the Deadline passes. A lost owner shows up either as
 * EOWNERDEAD from pthread or as the abandoned_ flag left by Abandon, and Lock reports both as
 * kAbandoned. Init must succeed before any other call.
 */
#include "platform/kernel/robust_lock.h"

#include <time.h>

#include <cassert>
#include <cerrno>
#include <chrono>

#include "platform/kernel/deadline.h"

namespace torven::platform::kernel {
namespace {

// Sets up and tears down a pthread_mutexattr_t.
class MutexAttributes {
 public:
  MutexAttributes() : ready_(pthread_mutexattr_init(&attributes_) == 0) {}
  ~MutexAttributes() {
    // Attributes whose init failed must not be destroyed; Configure checks ready_ for the same
    // reason.
    if (ready_) pthread_mutexattr_destroy(&attributes_);
  }
  MutexAttributes(const MutexAttributes&) = delete;
  MutexAttributes& operator=(const MutexAttributes&) = delete;

  // With the error-checking type, a blocking lock by the thread that already owns it returns
  // EDEADLK, which Lock reports as kFailed, instead of hanging.
  bool Configure(Sharing sharing) {
    const int pshared = sharing == Sharing::kAllProcesses ? PTHREAD_PROCESS_SHARED : PTHREAD_PROCESS_PRIVATE;
    return ready_ && pthread_mutexattr_settype(&attributes_, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
           pthread_mutexattr_setrobust(&attributes_, PTHREAD_MUTEX_ROBUST) == 0 &&
           pthread_mutexattr_setpshared(&attributes_, pshared) == 0;
  }
  const pthread_mutexattr_t* get() const { return &attributes_; }

 private:
  pthread_mutexattr_t attributes_;
  bool ready_;
};

// pthread_mutex_timedlock wants an absolute time with tv_nsec below one second, hence the split:
// 10.9 s now plus 200 ms gives 11 s and 100,000,000 ns.
timespec RealTimeAfter(std::chrono::nanoseconds sleep) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + sleep;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
  timespec end{};
  end.tv_sec = static_cast<time_t>(seconds.count());
  end.tv_nsec = static_cast<long>((total - seconds).count());
  return end;
}

}  // namespace

Status RobustLock::Init(Sharing sharing) {
  abandoned_ = 0;
  MutexAttributes attributes;
  if (!attributes.Configure(sharing)) return kErrorNotSupported;
  if (pthread_mutex_init(&mutex_, attributes.get()) != 0) return kErrorNotEnoughMemory;
  return kSuccess;
}

void RobustLock::Destroy() { pthread_mutex_destroy(&mutex_); }

WaitResult RobustLock::Lock(std::uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  int result = pthread_mutex_trylock(&mutex_);
  // ETIMEDOUT ends only one slice of sleep, not the whole wait, so the deadline decides whether to
  // go on.
  while (result == EBUSY || result == ETIMEDOUT) {
    if (deadline.HasPassed()) return WaitResult::kTimeout;
    const auto sleep = deadline.NextSleep();
    result = sleep ? LockForAtMost(*sleep) : pthread_mutex_lock(&mutex_);
  }
  if (result == EOWNERDEAD) {
    // The owner's process died holding the lock; its state is ours to trust.
    pthread_mutex_consistent(&mutex_);
    // The owner may have died inside Abandon, after setting the flag but before unlocking. Left
    // set, it would report the same loss to a second locker.
    abandoned_ = 0;
    return WaitResult::kAbandoned;
  }
  if (result != 0) return WaitResult::kFailed;
  // Read and cleared while holding the mutex, so just one locker is told of each abandonment.
  if (abandoned_ != 0) {
    abandoned_ = 0;
    return WaitResult::kAbandoned;
  }
  return WaitResult::kSignalled;
}

// pthread time-outs run on the wall clock; the caller's deadline stays on the
// monotonic one, so a jump of the wall clock only costs one more look.
int RobustLock::LockForAtMost(std::chrono::nanoseconds sleep) {
  const timespec end = RealTimeAfter(sleep);
  return pthread_mutex_timedlock(&mutex_, &end);
}

void RobustLock::Unlock() {
  [[maybe_unused]] const int result = pthread_mutex_unlock(&mutex_);
  assert(result == 0 && "unlock of a lock the thread does not own");
}

void RobustLock::Abandon() {
  // Set before the unlock, while the mutex still guards it; afterwards another thread may already
  // own the lock.
  abandoned_ = 1;
  Unlock();
}

}  // namespace torven::platform::kernel
