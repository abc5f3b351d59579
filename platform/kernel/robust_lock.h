// The lock inside a Mutex: a robust, error-checking pthread mutex, plus a
// flag for owners that ended without releasing.
//
// Robustness lets the kernel mark the lock when its owner's process dies, so
// the next locker gets EOWNERDEAD and reports kAbandoned. A thread that ends
// while its process lives on marks the flag and unlocks instead (Abandon), so
// that the memory holding the lock can be freed safely afterwards.
//
// The lock lives in plain memory or in a file mapped by several processes;
// it is a trivial type, set up in place by Init. It knows nothing of
// recursion: the Mutex counts that per thread.
#pragma once

#include <pthread.h>

#include <chrono>
#include <cstdint>

#include "platform/kernel/sharing.h"
#include "platform/result.h"
#include "platform/wait.h"

namespace torven::platform::kernel {

class RobustLock {
 public:
  // Sets up the lock in place, unowned.
  [[nodiscard]] Status Init(Sharing sharing);

  // Tears down a lock nobody owns; only for locks private to the process.
  void Destroy();

  // Acquires the lock (kSignalled or kAbandoned) or times out.
  WaitResult Lock(std::uint32_t timeout_ms);

  // Releases a lock the calling thread owns.
  void Unlock();

  // Releases a lock the calling thread owns, so that the next locker gets
  // kAbandoned: for an owner thread that ends without releasing.
  void Abandon();

 private:
  int LockForAtMost(std::chrono::nanoseconds sleep);

  pthread_mutex_t mutex_;
  std::uint32_t abandoned_;  // guarded by mutex_; 0 or 1
};

}  // namespace torven::platform::kernel
