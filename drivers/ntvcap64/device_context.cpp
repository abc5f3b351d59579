/*
 * Holds the device mutex from construction to destruction, so early returns release it too.
 */
#include "drivers/ntvcap64/device_context.h"

#include <cassert>

namespace torven::drivers::ntvcap64 {

DeviceMutexHold::DeviceMutexHold(platform::Mutex& mutex) : mutex_(mutex) {
  const platform::WaitResult taken = mutex_.Wait(platform::kInfinite);
  // An abandoned mutex belongs to the waiter that got it, so both results count as taken.
  assert(taken == platform::WaitResult::kSignalled || taken == platform::WaitResult::kAbandoned);
  static_cast<void>(taken);
}

DeviceMutexHold::~DeviceMutexHold() {
  const platform::Status released = mutex_.Release();
  assert(released.ok());
  static_cast<void>(released);
}

}  // namespace torven::drivers::ntvcap64
