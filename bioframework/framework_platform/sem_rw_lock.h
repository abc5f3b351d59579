// CSemRWLock: the framework's reader/writer lock (one per framework table,
// provider record, attach group and attachment).
//
// Readers share the lock, writers exclude readers and each other. Locks are
// re-entrant per thread: a reader may read again, a writer may take reads of
// its own lock, and a writer's second write lock returns at once (writes do
// not nest: the first write unlock ends the hold). A waiting writer does not
// stop new readers.
//
// Read holds are counted per thread, so a thread that asks for the write lock
// while it reads becomes the writer only once it is the sole reader; a second
// thread asking to upgrade at the same time would wait for the first forever,
// so it is refused with 0x101 instead.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "bioapi/bioapi_types.h"

namespace torven::bioframework {

class CSemRWLock {
 public:
  CSemRWLock() = default;
  CSemRWLock(const CSemRWLock&) = delete;
  CSemRWLock& operator=(const CSemRWLock&) = delete;

  // Each returns 0, or 0x101 for an unlock without a matching lock or a
  // refused upgrade. Waits have no time-out.
  BioAPI_RETURN ReadLock();
  BioAPI_RETURN ReadUnlock();
  BioAPI_RETURN WriteLock();
  BioAPI_RETURN WriteUnlock();

 private:
  struct ReadHold {
    std::thread::id thread;
    std::uint32_t count;
  };
  // A flat list: there are few readers at a time, and it reuses its storage.
  ReadHold* FindHold(std::thread::id thread);
  bool OthersRead(std::thread::id self);

  std::mutex state_mutex_;
  std::condition_variable changed_;
  std::vector<ReadHold> read_holds_;
  std::thread::id writer_{};
  std::thread::id pending_upgrade_{};
};

// Guarded forms used by the framework's lookups: a null lock gives 0x103.
BioAPI_RETURN ReadLock(CSemRWLock* lock);
BioAPI_RETURN ReadUnlock(CSemRWLock* lock);
BioAPI_RETURN WriteLock(CSemRWLock* lock);
BioAPI_RETURN WriteUnlock(CSemRWLock* lock);

}  // namespace torven::bioframework
