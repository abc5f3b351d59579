/*
 * Checks the handle-based events and mutexes and the critical sections: what each call returns for
 * null, for a handle of the wrong kind and in normal use. A wait of 0 only polls, so the state of
 * an object can be read without blocking. Tests of ownership use a second thread, joined before
 * the result is looked at, since mutexes belong to threads.
 */
#include "common/sync/sync_functions.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/machine_root_fixture.h"

namespace torven::sync {
namespace {

// The results of SyncWait, with the same values as the Win32 wait functions: set, timed out and
// failed.
constexpr std::uint32_t kSignalled = 0;
constexpr std::uint32_t kTimeout = 0x102;
constexpr std::uint32_t kFailed = 0xFFFFFFFF;

using SyncFunctionsTest = torven::testing::MachineRootTest;

TEST(SyncNullTest, NullHandlesAndRecordsGiveFalse) {
  EXPECT_FALSE(SyncCreateEvent(nullptr, nullptr, false));
  EXPECT_FALSE(SyncCreateMutex(nullptr, "name"));
  EXPECT_FALSE(SyncSetEvent(nullptr));
  EXPECT_FALSE(SyncResetEvent(nullptr));
  EXPECT_EQ(SyncWait(nullptr, 0), kFailed);
  EXPECT_FALSE(SyncCloseHandle(nullptr));
  EXPECT_FALSE(SyncLockMutex(nullptr, 0));
  EXPECT_FALSE(SyncUnlockMutex(nullptr));
  EXPECT_FALSE(SyncInitCriticalSection(nullptr));
  EXPECT_FALSE(SyncDeleteCriticalSection(nullptr));
  EXPECT_FALSE(SyncEnterCriticalSection(nullptr));
  EXPECT_FALSE(SyncLeaveCriticalSection(nullptr));
  // Not null, but never passed to the init call; entering it must fail and not touch an unready
  // lock.
  SyncCriticalSection never_initialised;
  EXPECT_FALSE(SyncEnterCriticalSection(&never_initialised));
}

TEST_F(SyncFunctionsTest, EventsAreManualReset) {
  SyncHandle event = nullptr;
  // The false makes the event start unset, as the first wait shows.
  ASSERT_TRUE(SyncCreateEvent(&event, nullptr, false));
  EXPECT_EQ(SyncWait(event, 0), kTimeout);
  EXPECT_TRUE(SyncSetEvent(event));
  EXPECT_EQ(SyncWait(event, 0), kSignalled);
  // An event that resets itself would have been used up by the wait above and would time out here.
  EXPECT_EQ(SyncWait(event, 0), kSignalled);  // stays set
  EXPECT_TRUE(SyncResetEvent(event));
  EXPECT_EQ(SyncWait(event, 0), kTimeout);
  EXPECT_TRUE(SyncCloseHandle(event));
}

// Events and mutexes share one handle type, so the compiler cannot catch a mix-up; the calls must
// check the kind as they run.
TEST_F(SyncFunctionsTest, HandlesOfTheWrongKindAreRefused) {
  SyncHandle mutex = nullptr;
  SyncHandle event = nullptr;
  ASSERT_TRUE(SyncCreateMutex(&mutex, nullptr));
  ASSERT_TRUE(SyncCreateEvent(&event, nullptr, true));
  EXPECT_FALSE(SyncSetEvent(mutex));
  EXPECT_FALSE(SyncLockMutex(event, 0));
  EXPECT_FALSE(SyncUnlockMutex(event));
  EXPECT_TRUE(SyncCloseHandle(mutex));
  EXPECT_TRUE(SyncCloseHandle(event));
}

TEST_F(SyncFunctionsTest, MutexAbandonedByItsOwnerThreadCountsAsAcquired) {
  SyncHandle mutex = nullptr;
  ASSERT_TRUE(SyncCreateMutex(&mutex, "FINGER_VEIN_CAPTURE_MUTEX_0000abcd"));
  std::thread owner([&] { EXPECT_TRUE(SyncLockMutex(mutex, 0)); });  // ends without unlocking
  // The owner must have ended before the next lock is tried, because its end is what abandons the
  // mutex.
  owner.join();
  EXPECT_TRUE(SyncLockMutex(mutex, 0));
  EXPECT_TRUE(SyncUnlockMutex(mutex));
  // One lock was taken over and one unlock given, so nothing of the dead thread's hold is left.
  EXPECT_FALSE(SyncUnlockMutex(mutex));  // not owned any more
  EXPECT_TRUE(SyncCloseHandle(mutex));
}

TEST_F(SyncFunctionsTest, NamedMutexIsSharedBetweenHandles) {
  SyncHandle first = nullptr;
  SyncHandle second = nullptr;
  ASSERT_TRUE(SyncCreateMutex(&first, "BioAPI_BSP_MUTEX"));
  ASSERT_TRUE(SyncCreateMutex(&second, "BioAPI_BSP_MUTEX"));
  ASSERT_TRUE(SyncLockMutex(first, 0));
  // Starts true so that the check below passes only if the thread really stored a refusal.
  bool other_thread_got_it = true;
  // Tried on another thread, so the result does not depend on whether the owner may lock again.
  // Only the name connects the two handles.
  std::thread other([&] { other_thread_got_it = SyncLockMutex(second, 0); });
  other.join();
  EXPECT_FALSE(other_thread_got_it);
  EXPECT_TRUE(SyncUnlockMutex(first));
  EXPECT_TRUE(SyncCloseHandle(first));
  EXPECT_TRUE(SyncCloseHandle(second));
}

TEST(SyncCriticalSectionTest, RecursiveAndGoneAfterDelete) {
  SyncCriticalSection section;
  ASSERT_TRUE(SyncInitCriticalSection(&section));
  EXPECT_TRUE(SyncEnterCriticalSection(&section));
  EXPECT_TRUE(SyncEnterCriticalSection(&section));
  EXPECT_TRUE(SyncLeaveCriticalSection(&section));
  // Each enter needs its own leave, so the section is free only after this second one.
  EXPECT_TRUE(SyncLeaveCriticalSection(&section));
  EXPECT_TRUE(SyncDeleteCriticalSection(&section));
  // The record remembers that it was deleted: entering or deleting it again gives false.
  EXPECT_FALSE(SyncEnterCriticalSection(&section));
  EXPECT_FALSE(SyncDeleteCriticalSection(&section));
}

}  // namespace
}  // namespace torven::sync
