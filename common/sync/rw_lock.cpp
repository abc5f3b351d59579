/*
 * A shared and exclusive lock built from two critical sections and one event. Lock calls pass
 * through the gate first, then change the user count under count_section, and the count's moves
 * between 0 and 1 drive the idle event. A read unlock skips the gate, because a waiting writer
 * holds it and needs that unlock to go on.
 */
#include "common/sync/rw_lock.h"

#include "platform/wait.h"

namespace torven::sync {
namespace {

constexpr std::uint32_t kUserLimit = 0xFFFFFFFF;

bool RWLockAddUser(RWLock& lock) {
  if (!SyncEnterCriticalSection(&lock.count_section)) return false;
  bool added = false;
  // Only the step from 0 to 1 resets the event; from 1 to 2 the left side is already true and the
  // reset is skipped.
  if (lock.users != kUserLimit) {
    // The count stays raised even if the reset fails: the caller's failure path undoes nothing.
    added = lock.users++ != 0 || SyncResetEvent(lock.idle);
  }
  return SyncLeaveCriticalSection(&lock.count_section) && added;
}

bool RWLockRemoveUser(RWLock& lock) {
  if (!SyncEnterCriticalSection(&lock.count_section)) return false;
  bool removed = false;
  // With two users the first removal leaves 1 and touches no event; the second leaves 0 and sets
  // idle. A count of 0 is refused, so it can't wrap.
  if (lock.users != 0) removed = --lock.users != 0 || SyncSetEvent(lock.idle);
  return SyncLeaveCriticalSection(&lock.count_section) && removed;
}

}  // namespace

bool RWLockInit(RWLock* lock) {
  if (lock == nullptr) return false;
  lock->users = 0;
  if (!SyncInitCriticalSection(&lock->gate)) return false;
  if (!SyncInitCriticalSection(&lock->count_section)) {
    SyncDeleteCriticalSection(&lock->gate);
    return false;
  }
  // The event starts signalled to match a count of 0; otherwise the first writer would wait
  // forever.
  if (!SyncCreateEvent(&lock->idle, nullptr, true)) {
    SyncDeleteCriticalSection(&lock->count_section);
    SyncDeleteCriticalSection(&lock->gate);
    return false;
  }
  return true;
}

bool RWLockDestroy(RWLock* lock) {
  if (lock == nullptr) return false;
  const bool gate = SyncDeleteCriticalSection(&lock->gate);
  const bool count = SyncDeleteCriticalSection(&lock->count_section);
  const bool idle = SyncCloseHandle(lock->idle);
  lock->idle = nullptr;
  return gate && count && idle;
}

bool RWLockReadLock(RWLock* lock) {
  if (lock == nullptr || !SyncEnterCriticalSection(&lock->gate)) return false;
  const bool added = RWLockAddUser(*lock);
  return SyncLeaveCriticalSection(&lock->gate) && added;
}

bool RWLockReadUnlock(RWLock* lock) { return lock != nullptr && RWLockRemoveUser(*lock); }

bool RWLockWriteLock(RWLock* lock) {
  if (lock == nullptr || !SyncEnterCriticalSection(&lock->gate)) return false;
  // The wait runs without count_section, which departing readers need to lower the count.
  if (SyncWait(lock->idle, platform::kInfinite) == static_cast<std::uint32_t>(platform::WaitResult::kSignalled) &&
      RWLockAddUser(*lock)) {
    return true;  // the gate stays held until the write unlock
  }
  SyncLeaveCriticalSection(&lock->gate);
  return false;
}

bool RWLockWriteUnlock(RWLock* lock) {
  if (lock == nullptr) return false;
  const bool removed = RWLockRemoveUser(*lock);
  return SyncLeaveCriticalSection(&lock->gate) && removed;
}

}  // namespace torven::sync
