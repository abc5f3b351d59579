// RWLock: a many-readers lock of the service provider and the relay.
//
// Readers pass the gate only briefly and so run together; a writer keeps the
// gate while it waits for the idle event, so no new reader enters while a
// writer waits, and the writer goes on once the last reader left. The writer
// counts as a user while it holds the lock. The gate is recursive per thread,
// so the writer may also take read locks of its own lock.
//
// A thread that holds a read lock must not ask for the same lock again while
// a writer may be waiting: it would wait for the writer, which waits for it.
#pragma once

#include <cstdint>

#include "common/sync/sync_functions.h"

namespace torven::sync {

struct RWLock {
  SyncCriticalSection gate;
  SyncCriticalSection count_section;
  SyncHandle idle = nullptr;  // manual-reset, signalled while nobody holds the lock
  std::uint32_t users = 0;    // 0xFFFFFFFF is the limit
};

// Each answers true on success; a null lock gives false.
bool RWLockInit(RWLock* lock);
bool RWLockDestroy(RWLock* lock);
bool RWLockReadLock(RWLock* lock);
bool RWLockReadUnlock(RWLock* lock);
bool RWLockWriteLock(RWLock* lock);
bool RWLockWriteUnlock(RWLock* lock);

}  // namespace torven::sync
