/*
 * Pins down the rules of CSemRWLock one by one: reads nest per thread, writes do not, a writer may
 * read its own lock, and a reader may upgrade to writer once it is the only reader left. Since
 * ownership belongs to a thread, the tests play the other party on a second thread and look at the
 * status it returns. Promises and futures put the threads in a fixed order where the outcome
 * depends on it. A lock that is not released shows up as a test that hangs in get().
 */
#include "bioframework/framework_platform/sem_rw_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <future>
#include <thread>

namespace torven::bioframework {
namespace {

// Runs `step` on another thread; the future is ready once it returned.
template <class Step>
std::future<BioAPI_RETURN> OnOtherThread(Step step) {
  // The async policy forces a new thread. A deferred step would run inside get() on the calling
  // thread, which may already own the lock, and would then test re-entry instead of contention.
  return std::async(std::launch::async, step);
}

// Waiting zero seconds only polls, so the test can look at a blocked step without blocking itself.
bool Finished(std::future<BioAPI_RETURN>& result) {
  return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TEST(SemRWLockTest, ReEnteredReadReleasedTwiceFreesTheLockForAWriter) {
  CSemRWLock lock;
  ASSERT_EQ(lock.ReadLock(), BioAPI_OK);
  ASSERT_EQ(lock.ReadLock(), BioAPI_OK);
  EXPECT_EQ(lock.ReadUnlock(), BioAPI_OK);
  EXPECT_EQ(lock.ReadUnlock(), BioAPI_OK);
  // The writer gets in only if both reads were released; with one left over it would wait and
  // get() would not return.
  EXPECT_EQ(OnOtherThread([&] {
              const BioAPI_RETURN locked = lock.WriteLock();
              return locked != BioAPI_OK ? locked : lock.WriteUnlock();
            }).get(),
            BioAPI_OK);
}

TEST(SemRWLockTest, WriterReadsItsOwnLockWithoutLosingTheWrite) {
  CSemRWLock lock;
  ASSERT_EQ(lock.WriteLock(), BioAPI_OK);
  ASSERT_EQ(lock.ReadLock(), BioAPI_OK);
  ASSERT_EQ(lock.ReadUnlock(), BioAPI_OK);
  auto reader = OnOtherThread([&] {
    const BioAPI_RETURN locked = lock.ReadLock();
    return locked != BioAPI_OK ? locked : lock.ReadUnlock();
  });
  // The reader cannot finish while the write is held, so this holds however late its thread
  // starts.
  EXPECT_FALSE(Finished(reader));
  EXPECT_EQ(lock.WriteUnlock(), BioAPI_OK);  // still the writer after the read
  EXPECT_EQ(reader.get(), BioAPI_OK);
}

TEST(SemRWLockTest, WritesDoNotNest) {
  CSemRWLock lock;
  ASSERT_EQ(lock.WriteLock(), BioAPI_OK);
  // The owner's second WriteLock succeeds but is not counted, so the first WriteUnlock frees the
  // lock and the second is an error.
  ASSERT_EQ(lock.WriteLock(), BioAPI_OK);
  EXPECT_EQ(lock.WriteUnlock(), BioAPI_OK);
  EXPECT_EQ(lock.WriteUnlock(), BioAPIERR_INTERNAL_ERROR);
  EXPECT_EQ(OnOtherThread([&] {
              const BioAPI_RETURN locked = lock.WriteLock();
              return locked != BioAPI_OK ? locked : lock.WriteUnlock();
            }).get(),
            BioAPI_OK);
}

TEST(SemRWLockTest, UnlockWithoutLockFails) {
  CSemRWLock lock;
  EXPECT_EQ(lock.ReadUnlock(), BioAPIERR_INTERNAL_ERROR);
  EXPECT_EQ(lock.WriteUnlock(), BioAPIERR_INTERNAL_ERROR);
  ASSERT_EQ(lock.ReadLock(), BioAPI_OK);
  // Reads belong to the thread that took them: another thread cannot release this one, and its
  // failed try leaves the read in place for the unlock below.
  EXPECT_EQ(OnOtherThread([&] { return lock.ReadUnlock(); }).get(), BioAPIERR_INTERNAL_ERROR);
  EXPECT_EQ(lock.ReadUnlock(), BioAPI_OK);
}

TEST(SemRWLockTest, GuardedFormsRefuseANullLock) {
  EXPECT_EQ(ReadLock(nullptr), BioAPIERR_INVALID_POINTER);
  EXPECT_EQ(ReadUnlock(nullptr), BioAPIERR_INVALID_POINTER);
  EXPECT_EQ(WriteLock(nullptr), BioAPIERR_INVALID_POINTER);
  EXPECT_EQ(WriteUnlock(nullptr), BioAPIERR_INVALID_POINTER);
}

TEST(SemRWLockTest, FirstReaderUpgradesOnlyOnceTheOtherReadersLeft) {
  CSemRWLock lock;
  // Signals in the order they fire: the first thread reads, the second joins it, the first is
  // about to ask for the write, and last the second may leave.
  std::promise<void> first_reading, second_reading, upgrade_asked, second_may_leave;
  std::atomic<bool> upgraded{false};

  auto first = OnOtherThread([&] {  // the first reader, then the upgrader
    EXPECT_EQ(lock.ReadLock(), BioAPI_OK);
    first_reading.set_value();
    second_reading.get_future().wait();
    // Has to be signalled before WriteLock, which blocks until the second reader has left;
    // signalled afterwards, the main thread would never let that reader go.
    upgrade_asked.set_value();
    const BioAPI_RETURN locked = lock.WriteLock();
    upgraded = true;
    EXPECT_EQ(lock.WriteUnlock(), BioAPI_OK);
    // The upgrade keeps the original read, so the thread owes a ReadUnlock as well as the
    // WriteUnlock.
    EXPECT_EQ(lock.ReadUnlock(), BioAPI_OK);
    return locked;
  });
  auto second = OnOtherThread([&] {
    first_reading.get_future().wait();
    EXPECT_EQ(lock.ReadLock(), BioAPI_OK);
    second_reading.set_value();
    second_may_leave.get_future().wait();
    // Sampled before ReadUnlock, because from then on the upgrade may rightly go through.
    const bool overlapped = upgraded;  // the writer must not be inside while we read
    EXPECT_EQ(lock.ReadUnlock(), BioAPI_OK);
    return overlapped ? BioAPIERR_INTERNAL_ERROR : BioAPI_OK;
  });

  upgrade_asked.get_future().wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // give a faulty upgrade time to slip in
  second_may_leave.set_value();
  EXPECT_EQ(second.get(), BioAPI_OK);
  EXPECT_EQ(first.get(), BioAPI_OK);
  EXPECT_TRUE(upgraded);
}

// Two readers ask to upgrade at once: whichever asks second would wait for
// the first forever, so it is refused with 0x101 at once; once it stops
// reading, the first becomes the writer. (Which thread asks first is up to
// the scheduler; the outcome is the same.)
TEST(SemRWLockTest, ASecondUpgraderIsRefusedAndTheFirstGoesOn) {
  CSemRWLock lock;
  std::promise<void> first_reading, second_reading;
  std::shared_future<void> both_reading_first = first_reading.get_future().share();
  std::shared_future<void> both_reading_second = second_reading.get_future().share();
  const auto upgrade = [&](std::promise<void>& mine, std::shared_future<void> other) {
    EXPECT_EQ(lock.ReadLock(), BioAPI_OK);
    mine.set_value();
    // Both threads must hold a read before either asks to write; otherwise one could upgrade alone
    // and no conflict would arise.
    other.wait();
    const BioAPI_RETURN locked = lock.WriteLock();
    if (locked == BioAPI_OK) {
      EXPECT_EQ(lock.WriteUnlock(), BioAPI_OK);
    }
    // The refused thread must give up its read as well, since the other upgrade waits for exactly
    // that.
    EXPECT_EQ(lock.ReadUnlock(), BioAPI_OK);
    return locked;
  };
  auto first = OnOtherThread([&] { return upgrade(first_reading, both_reading_second); });
  auto second = OnOtherThread([&] { return upgrade(second_reading, both_reading_first); });
  const BioAPI_RETURN results[] = {first.get(), second.get()};
  EXPECT_EQ(std::count(std::begin(results), std::end(results), BioAPI_OK), 1);
  EXPECT_EQ(std::count(std::begin(results), std::end(results), BioAPIERR_INTERNAL_ERROR), 1);
}

}  // namespace
}  // namespace torven::bioframework
