// Many threads read, write, re-enter and upgrade one lock; the shared record
// is plain data, so ThreadSanitizer reports any access the lock fails to order,
// and the counters catch a writer inside together with anyone else.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "bioframework/framework_platform/sem_rw_lock.h"

namespace torven::bioframework {
namespace {

struct Guarded {
  CSemRWLock lock;
  std::atomic<int> readers_inside{0};
  std::atomic<int> writers_inside{0};
  std::atomic<int> violations{0};
  long long value = 0;  // written only under the write lock
};

void CheckWriterAlone(Guarded& shared) {
  if (shared.writers_inside.fetch_add(1) != 0 || shared.readers_inside.load() != 0) ++shared.violations;
  ++shared.value;
  shared.writers_inside.fetch_sub(1);
}

void Read(Guarded& shared, bool reenter) {
  ASSERT_EQ(shared.lock.ReadLock(), BioAPI_OK);
  if (reenter) {
    ASSERT_EQ(shared.lock.ReadLock(), BioAPI_OK);
  }
  shared.readers_inside.fetch_add(1);
  if (shared.writers_inside.load() != 0) ++shared.violations;
  [[maybe_unused]] volatile long long seen = shared.value;
  shared.readers_inside.fetch_sub(1);
  if (reenter) {
    ASSERT_EQ(shared.lock.ReadUnlock(), BioAPI_OK);
  }
  ASSERT_EQ(shared.lock.ReadUnlock(), BioAPI_OK);
}

void Write(Guarded& shared) {
  ASSERT_EQ(shared.lock.WriteLock(), BioAPI_OK);
  CheckWriterAlone(shared);
  ASSERT_EQ(shared.lock.WriteUnlock(), BioAPI_OK);
}

// A reader that asks to write: it must wait until it is the only reader, or
// be refused when another upgrade is already waiting.
void Upgrade(Guarded& shared) {
  ASSERT_EQ(shared.lock.ReadLock(), BioAPI_OK);
  if (shared.lock.WriteLock() == BioAPI_OK) {
    CheckWriterAlone(shared);
    ASSERT_EQ(shared.lock.WriteUnlock(), BioAPI_OK);
  }
  ASSERT_EQ(shared.lock.ReadUnlock(), BioAPI_OK);
}

TEST(SemRWLockStressTest, WritersExcludeEveryoneUnderMixedLoad) {
  Guarded shared;
  constexpr int kThreads = 8;
  constexpr int kSteps = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&shared, t] {
      std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
      for (int step = 0; step < kSteps; ++step) {
        switch (random() % 4) {
          case 0: Read(shared, false); break;
          case 1: Read(shared, true); break;
          case 2: Write(shared); break;
          default: Upgrade(shared); break;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared.violations.load(), 0);
  EXPECT_GT(shared.value, 0);
}

}  // namespace
}  // namespace torven::bioframework
