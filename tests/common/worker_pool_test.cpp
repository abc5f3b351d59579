// The worker pool runs every part of a job exactly once, whatever the pool's
// size and however many callers share it, and stops with jobs done.
#include "common/sync/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace torven::sync {
namespace {

// Counts, per part, how often it ran.
std::vector<int> RunCounted(WorkerPool& pool, std::size_t parts) {
  std::vector<std::atomic<int>> runs(parts);
  pool.Run(parts, [&](std::size_t part) { ++runs[part]; });
  return std::vector<int>(runs.begin(), runs.end());
}

TEST(WorkerPoolTest, EveryPartRunsOnceOnAnyPoolSize) {
  for (const unsigned threads : {0u, 1u, 2u, 5u}) {
    const auto pool = WorkerPool::Create(threads);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->size(), std::max(threads, 1u));
    for (const std::size_t parts : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
      EXPECT_EQ(RunCounted(*pool, parts), std::vector<int>(parts, 1)) << threads << " threads, " << parts << " parts";
    }
  }
}

TEST(WorkerPoolTest, CallersAtOnceEachGetTheirOwnJobDone) {
  const auto pool = WorkerPool::Create(3);
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int caller = 0; caller < 4; ++caller) {
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        if (RunCounted(*pool, 17) != std::vector<int>(17, 1)) ++wrong;
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace torven::sync
