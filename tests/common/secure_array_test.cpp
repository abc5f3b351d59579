/*
 * Checks that an array for sensitive bytes zeroes its storage before giving it back, and that it
 * grows in the expected steps. The array gets its memory from a spying allocator, which copies
 * each returned block into a log that the test then inspects. The log is reached by pointer and
 * must outlive the array, so each test declares it first.
 */
#include "common/wiping/secure_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace torven {
namespace {

// An allocator that keeps a copy of every block as it comes back, and can
// be told to refuse blocks above a size.
struct SpyLog {
  // Contents of the returned blocks, in the order they came back.
  std::vector<std::vector<std::uint8_t>> released;
  // The largest size still granted; the default refuses nothing.
  std::size_t refuse_above = SIZE_MAX;
};

// Copies of the allocator share one log, and two allocators are equal when they point to the same
// log.
struct SpyAllocator {
  using value_type = std::uint8_t;
  SpyLog* log;

  std::uint8_t* allocate(std::size_t size) {
    if (size > log->refuse_above) throw std::bad_alloc();
    return std::allocator<std::uint8_t>().allocate(size);
  }
  void deallocate(std::uint8_t* block, std::size_t size) {
    // The copy must be taken before the block is freed, as its bytes may not be read afterwards.
    log->released.emplace_back(block, block + size);
    std::allocator<std::uint8_t>().deallocate(block, size);
  }
  bool operator==(const SpyAllocator&) const = default;
};

// Also true for a block without bytes.
bool AllZero(const std::vector<std::uint8_t>& block) {
  return std::ranges::all_of(block, [](std::uint8_t byte) { return byte == 0; });
}

using SpyArray = BasicSecureArray<SpyAllocator>;

TEST(SecureArrayTest, EveryBlockComesBackZeroed) {
  SpyLog log;
  {
    // The inner scope ends the array's life, so its last block reaches the log before the checks
    // below.
    SpyArray array(SpyAllocator{&log});
    ASSERT_TRUE(array.SetCount(5));
    std::fill_n(array.GetData(), 5, 0xAA);
    // The first block has exactly 5 bytes since max(5, 0 + 4) = 5; now max(100, 5 + 4) = 100.
    ASSERT_TRUE(array.SetCount(100));  // grows: the 5-byte block goes
    ASSERT_EQ(log.released.size(), 1u);
    EXPECT_EQ(log.released[0].size(), 5u);
    EXPECT_TRUE(AllZero(log.released[0]));
    EXPECT_TRUE(std::equal(array.GetData(), array.GetData() + 5, std::vector<std::uint8_t>(5, 0xAA).begin()));
    EXPECT_EQ(array[5], 0) << "new bytes read 0";

    ASSERT_TRUE(array.SetCount(3));  // bytes 3 and 4 stay in the block, unused
    ASSERT_TRUE(array.SetCount(4));
    EXPECT_EQ(array[3], 0) << "a byte taken into use again reads 0";
    // Leaves a nonzero byte just beyond the count after the next shrink; the check of the whole
    // 100-byte block would find it if it were not wiped.
    array[3] = 0xBB;
    ASSERT_TRUE(array.SetCount(3));
  }
  ASSERT_EQ(log.released.size(), 2u);
  EXPECT_EQ(log.released[1].size(), 100u);
  EXPECT_TRUE(AllZero(log.released[1])) << "used bytes and those a shrink left are zero";
}

TEST(SecureArrayTest, EmptyingReleasesTheStorageZeroed) {
  SpyLog log;
  SpyArray array(SpyAllocator{&log});
  ASSERT_TRUE(array.SetCount(8));
  std::fill_n(array.GetData(), 8, 0x5A);
  ASSERT_TRUE(array.SetCount(0));
  EXPECT_EQ(array.GetData(), nullptr);
  ASSERT_EQ(log.released.size(), 1u);
  EXPECT_TRUE(AllZero(log.released[0]));
  array.RemoveAll();
  EXPECT_EQ(log.released.size(), 1u) << "nothing more to release";
}

TEST(SecureArrayTest, AGrowthWithoutMemoryChangesNothing) {
  SpyLog log;
  SpyArray array(SpyAllocator{&log});
  ASSERT_TRUE(array.SetCount(4));
  array[0] = 7;
  // SetCount(17) asks for max(17, 4 + 4) = 17 bytes and is refused, while 16 equals the limit and
  // is granted. The allocator's exception must come out of SetCount as false.
  log.refuse_above = 16;
  EXPECT_FALSE(array.SetCount(17));
  EXPECT_EQ(array.GetCount(), 4u);
  EXPECT_EQ(array[0], 7);
  EXPECT_TRUE(array.SetCount(16));
}

// A new capacity is the larger of the count and the old capacity plus a step. Capacity is not read
// directly: it shows in how many blocks came back and how large they were.
TEST(SecureArrayTest, GrowthStepsFollowTheArraysPolicy) {
  SpyLog log;
  SpyArray array(SpyAllocator{&log});
  ASSERT_TRUE(array.SetCount(1));    // capacity max(1, 0 + 4) = 4
  ASSERT_TRUE(array.SetCount(4));    // fits
  EXPECT_TRUE(log.released.empty());
  ASSERT_TRUE(array.SetCount(5));    // capacity 4 + 4 = 8
  ASSERT_TRUE(array.SetCount(8));
  EXPECT_EQ(log.released.size(), 1u);
  ASSERT_TRUE(array.SetCount(9000));  // beyond a step: exactly the count
  ASSERT_TRUE(array.SetCount(9001));  // capacity 9000 + 1024 (a step at most 1024)
  ASSERT_TRUE(array.SetCount(10024));
  // The blocks of 4, 8 and 9000 bytes have come back; 10024 = 9000 + 1024 still fits the fourth.
  EXPECT_EQ(log.released.size(), 3u);
  array.RemoveAll();
  EXPECT_EQ(log.released.back().size(), 10024u);
}

}  // namespace
}  // namespace torven
