#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/wiping/secure_string.h"

namespace torven {
namespace {

// Strings sharing one buffer are copied, wiped and dropped on many threads
// at once; the count of holders stays right, so the original keeps its
// text and the buffer goes exactly once.
TEST(SecureStringConcurrencyTest, HoldersOfOneBufferMayLiveOnDifferentThreads) {
  const SecureString original(u"shared secret");
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 8; ++thread) {
    threads.emplace_back([&original] {
      for (int round = 0; round < 2000; ++round) {
        SecureString copy = original;
        SecureString second = copy;
        if (round % 2 == 0) second.Wipe();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(original, u"shared secret");
}

}  // namespace
}  // namespace torven
