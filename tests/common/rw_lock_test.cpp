/*
 * Checks the results of a reader/writer lock and the fields behind them: users, the count of read
 * holds, and idle, an event that is set while there are none. The fixture initialises a lock
 * before each test and expects its destruction to succeed, so each test must hand it back unused.
 * Helper threads are used where a second holder is needed.
 */
#include "common/sync/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace torven::sync {
namespace {

class RWLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RWLockInit(&lock_)); }
  void TearDown() override { EXPECT_TRUE(RWLockDestroy(&lock_)); }
  RWLock lock_;
};

TEST(RWLockNullTest, NullLockGivesFalse) {
  EXPECT_FALSE(RWLockInit(nullptr));
  EXPECT_FALSE(RWLockDestroy(nullptr));
  EXPECT_FALSE(RWLockReadLock(nullptr));
  EXPECT_FALSE(RWLockReadUnlock(nullptr));
  EXPECT_FALSE(RWLockWriteLock(nullptr));
  EXPECT_FALSE(RWLockWriteUnlock(nullptr));
}

TEST_F(RWLockTest, ReadUnlockWithoutUsersFailsAndChangesNothing) {
  EXPECT_FALSE(RWLockReadUnlock(&lock_));
  EXPECT_EQ(lock_.users, 0u);
  // A wait of 0 only polls; the result 0 means the event is set.
  EXPECT_EQ(SyncWait(lock_.idle, 0), 0u);  // still idle
}

TEST_F(RWLockTest, ReadersShareAndAWriterWaitsForTheLast) {
  ASSERT_TRUE(RWLockReadLock(&lock_));
  // The second read lock is taken on another thread, and get() waits until it is held. Both holds
  // are released by this thread later, so a read hold is not tied to the thread that took it.
  ASSERT_TRUE(std::async(std::launch::async, [&] { return RWLockReadLock(&lock_); }).get());
  EXPECT_EQ(lock_.users, 2u);

  std::atomic<bool> writing{false};
  auto writer = std::async(std::launch::async, [&] {
    const bool locked = RWLockWriteLock(&lock_);
    writing = true;
    return locked && RWLockWriteUnlock(&lock_);
  });
  EXPECT_TRUE(RWLockReadUnlock(&lock_));
  // One read hold is left, so this is false whether the writer is already waiting or has not
  // started yet.
  EXPECT_FALSE(writing);
  EXPECT_TRUE(RWLockReadUnlock(&lock_));
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(lock_.users, 0u);
}

TEST_F(RWLockTest, TheWriterMayReadItsOwnLock) {
  ASSERT_TRUE(RWLockWriteLock(&lock_));
  EXPECT_TRUE(RWLockReadLock(&lock_));  // passes the gate it already holds
  EXPECT_TRUE(RWLockReadUnlock(&lock_));
  EXPECT_TRUE(RWLockWriteUnlock(&lock_));
  // Another thread can take the write lock only if the calls above gave everything back.
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                return RWLockWriteLock(&lock_) && RWLockWriteUnlock(&lock_);
              }).get());
}

TEST_F(RWLockTest, UserCountStopsAtItsLimit) {
  // Set by hand to the largest 32-bit value; one more reader would wrap the count to 0.
  lock_.users = 0xFFFFFFFF;
  EXPECT_FALSE(RWLockReadLock(&lock_));
  EXPECT_EQ(lock_.users, 0xFFFFFFFFu);
  // No reader really holds the lock, so the count goes back to 0 before TearDown destroys it.
  lock_.users = 0;
}

}  // namespace
}  // namespace torven::sync
