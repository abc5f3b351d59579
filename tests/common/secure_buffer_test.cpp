/*
 * Checks that a byte buffer for secrets wipes its memory whenever a block is given up, and that
 * copying, assigning, clearing and appending keep the right bytes. A hook on free looks at one
 * watched block just before its memory goes and notes in globals whether it held only zeros. A
 * test therefore calls Watch first, then does what should free the block, then reads the globals.
 */
#include "common/secure_buffer/secure_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "tests/support/free_hook.h"

// This test program looks at a block at the moment it is freed: a watched
// block must hold only zeros.
namespace {

// The block to look at; null while nothing is watched.
const void* g_watched = nullptr;
std::size_t g_watched_size = 0;
int g_watched_frees = 0;
bool g_watched_was_zero = false;

void NoteFree(void* block) {
  if (block == nullptr || block != g_watched) return;
  const auto* bytes = static_cast<const unsigned char*>(block);
  // Starts true and is combined with each byte, so a single nonzero byte makes it false for good.
  g_watched_was_zero = true;
  for (std::size_t i = 0; i < g_watched_size; ++i) g_watched_was_zero &= bytes[i] == 0;
  ++g_watched_frees;
  // Watching ends with the first free, so a later block at the same address is not counted.
  g_watched = nullptr;
}

// Must be called while the block is still alive and right before the step under test, since it
// clears the earlier results.
void Watch(const void* block, std::size_t size) {
  torven::testing::SetFreeHook(NoteFree);
  g_watched = block;
  g_watched_size = size;
  g_watched_frees = 0;
  // Starts false, so a block that is never freed fails the test as well.
  g_watched_was_zero = false;
}

}  // namespace

namespace torven {
namespace {

// Ten bytes without a closing NUL, so sizeof gives the length of the secret.
const std::uint8_t kSecret[] = {'s', 'e', 'c', 'r', 'e', 't', '-', 'k', 'e', 'y'};

TEST(SecureBufferTest, ConstructionForms) {
  const CSecureBuffer empty(0);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.data(), nullptr);

  // A null source with a size gives that many zero bytes, not an empty buffer.
  const CSecureBuffer from_null(nullptr, 16);
  ASSERT_EQ(from_null.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(from_null.data()[i], 0);

  const CSecureBuffer copy(kSecret, sizeof kSecret);
  EXPECT_EQ(std::memcmp(copy.data(), kSecret, sizeof kSecret), 0);
  const CSecureBuffer copy_of_copy(copy);
  EXPECT_EQ(std::memcmp(copy_of_copy.data(), kSecret, sizeof kSecret), 0);
}

TEST(SecureBufferTest, DestructionWipesBeforeFreeing) {
  // Kept on the heap so that the test chooses the moment of destruction with reset().
  auto buffer = std::make_unique<CSecureBuffer>(kSecret, sizeof kSecret);
  Watch(buffer->data(), buffer->size());
  buffer.reset();
  EXPECT_EQ(g_watched_frees, 1);
  EXPECT_TRUE(g_watched_was_zero);
}

TEST(SecureBufferTest, DestructionThroughBasePointerWipes) {
  struct Derived : CSecureBuffer {
    using CSecureBuffer::CSecureBuffer;
  };
  // The object is deleted as a CSecureBuffer although it is a Derived, which is defined only with
  // a virtual destructor.
  std::unique_ptr<CSecureBuffer> buffer = std::make_unique<Derived>(kSecret, sizeof kSecret);
  Watch(buffer->data(), buffer->size());
  buffer.reset();
  EXPECT_TRUE(g_watched_was_zero);
}

TEST(SecureBufferTest, ClearZeroesAndKeepsStorageForReuse) {
  CSecureBuffer buffer(kSecret, sizeof kSecret);
  // Kept so that the old bytes can be looked at after Clear; this is allowed only because Clear
  // does not free the block.
  const std::uint8_t* storage = buffer.data();
  buffer.Clear();
  EXPECT_EQ(buffer.size(), 0u);
  for (std::size_t i = 0; i < sizeof kSecret; ++i) EXPECT_EQ(storage[i], 0) << i;  // still our block
  // Three bytes fit in the ten kept, so they are copied into the old block, and the temporary's
  // own block is not taken over.
  buffer = CSecureBuffer("abc", 3);
  EXPECT_EQ(buffer.data(), storage);
  EXPECT_EQ(std::memcmp(buffer.data(), "abc", 3), 0);
}

TEST(SecureBufferTest, AssignmentWipesTheOldBlockWhenItGrows) {
  CSecureBuffer buffer(kSecret, sizeof kSecret);
  Watch(buffer.data(), buffer.size());
  // 4096 bytes do not fit in the old ten-byte block, so it must be wiped and freed.
  buffer = CSecureBuffer(nullptr, 4096);
  EXPECT_EQ(g_watched_frees, 1);
  EXPECT_TRUE(g_watched_was_zero);
  EXPECT_EQ(buffer.size(), 4096u);
}

TEST(SecureBufferTest, AppendGrowsAndWipesTheOldBlock) {
  CSecureBuffer buffer(kSecret, sizeof kSecret);
  Watch(buffer.data(), buffer.size());
  // 10 + 1000 bytes need a new block: the secret is carried over to its front before the old block
  // is wiped.
  std::vector<std::uint8_t> more(1000, 0xAB);
  buffer.Append(more.data(), more.size());
  EXPECT_EQ(g_watched_frees, 1);
  EXPECT_TRUE(g_watched_was_zero);
  ASSERT_EQ(buffer.size(), sizeof kSecret + 1000);
  EXPECT_EQ(std::memcmp(buffer.data(), kSecret, sizeof kSecret), 0);
  EXPECT_EQ(buffer.data()[buffer.size() - 1], 0xAB);

  // A null source appends nothing, even with a size of 5, unlike the constructor, which makes zero
  // bytes of it.
  buffer.Append(nullptr, 5);
  EXPECT_EQ(buffer.size(), sizeof kSecret + 1000);
}

TEST(SecureBufferTest, AppendOfItsOwnBytesIsSafe) {
  CSecureBuffer buffer(kSecret, sizeof kSecret);
  // The source lies in the block that growing replaces, so its bytes must be copied before that
  // block is wiped. Ten bytes become twenty, the secret twice.
  buffer.Append(buffer.data(), buffer.size());
  ASSERT_EQ(buffer.size(), 2 * sizeof kSecret);
  EXPECT_EQ(std::memcmp(buffer.data() + sizeof kSecret, kSecret, sizeof kSecret), 0);
}

}  // namespace
}  // namespace torven
