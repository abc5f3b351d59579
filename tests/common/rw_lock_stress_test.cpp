// Readers and writers hammer one RWLock; the guarded value is plain data, so
// ThreadSanitizer reports any access the lock fails to order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/sync/rw_lock.h"

namespace torven::sync {
namespace {

// The atomic counters catch a wrong overlap directly, and the final value catches lost increments.
TEST(RWLockStressTest, WritersExcludeReadersAndEachOther) {
  RWLock lock;
  ASSERT_TRUE(RWLockInit(&lock));
  std::atomic<int> readers_inside{0};
  std::atomic<int> writers_inside{0};
  std::atomic<int> violations{0};
  long long value = 0;

  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int step = 0; step < 1500; ++step) {
        // Shifting by t makes the threads write at different steps. 1500 is a multiple of 3, so
        // each thread writes 500 times whatever its t.
        if ((step + t) % 3 == 0) {
          // A failed ASSERT here leaves only this thread's lambda; the other threads go on.
          ASSERT_TRUE(RWLockWriteLock(&lock));
          if (writers_inside.fetch_add(1) != 0 || readers_inside.load() != 0) ++violations;
          ++value;
          writers_inside.fetch_sub(1);
          ASSERT_TRUE(RWLockWriteUnlock(&lock));
        } else {
          ASSERT_TRUE(RWLockReadLock(&lock));
          readers_inside.fetch_add(1);
          if (writers_inside.load() != 0) ++violations;
          // The volatile target keeps the compiler from dropping the read of value, which is the
          // access to be checked.
          [[maybe_unused]] volatile long long seen = value;
          readers_inside.fetch_sub(1);
          ASSERT_TRUE(RWLockReadUnlock(&lock));
        }
      }
    });
  }
  // The joins must come before value is read without the lock below.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(value, 6 * 500);
  EXPECT_TRUE(RWLockDestroy(&lock));
}

}  // namespace
}  // namespace torven::sync
