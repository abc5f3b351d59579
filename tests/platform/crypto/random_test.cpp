#include <gtest/gtest.h>

#include <algorithm>

#include "platform/crypto.h"

namespace torven::platform::crypto {
namespace {

TEST(GenRandomTest, FillsEveryByteAndDiffersEachTime) {
  std::vector<std::uint8_t> first(4096), second(4096);
  ASSERT_TRUE(GenRandom(first));
  ASSERT_TRUE(GenRandom(second));
  EXPECT_NE(first, second);
  // A byte left unwritten would stay zero; with 4096 random bytes, more than
  // 64 zeros (about 16 expected) is out of reach by chance.
  EXPECT_LT(std::count(first.begin(), first.end(), 0), 64);
  EXPECT_TRUE(GenRandom({}));
}

}  // namespace
}  // namespace torven::platform::crypto
