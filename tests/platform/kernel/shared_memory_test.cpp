/*
 * Opens named memory blocks and checks that handles to one name see the same bytes, that a block
 * starts out zeroed, and that its size is fixed while it is open. Closing the last handle must end
 * the block, so the name can then be used with another size. Bad names and sizes are refused by
 * Open itself.
 */
#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;

// Gives null after recording a failure; cases that expect a refusal call SharedMemory::Open
// directly instead.
std::unique_ptr<SharedMemory> OpenBlock(std::string_view name, std::size_t size) {
  Result<std::unique_ptr<SharedMemory>> block = SharedMemory::Open(name, size);
  EXPECT_TRUE(block.ok()) << "error " << block.error();
  return block.ok() ? std::move(block).value() : nullptr;
}

// Also true for an empty span, so it says nothing about the size.
bool AllZero(std::span<const std::byte> bytes) {
  return std::ranges::all_of(bytes, [](std::byte b) { return b == std::byte{0}; });
}

class SharedMemoryTest : public torven::testing::MachineRootTest {};

TEST_F(SharedMemoryTest, CreatedZeroFilledAndSharedByEveryHandle) {
  auto creator = OpenBlock("TrvFrame", 8192);
  ASSERT_TRUE(creator);
  EXPECT_FALSE(creator->OpenedExisting());
  ASSERT_EQ(creator->Bytes().size(), 8192u);
  EXPECT_TRUE(AllZero(creator->Bytes()));

  // The last byte goes from creator to opener and the first byte comes back the other way, which
  // covers both ends of the block and both directions.
  creator->Bytes()[8191] = std::byte{0x5A};
  auto opener = OpenBlock("TrvFrame", 8192);
  ASSERT_TRUE(opener);
  EXPECT_TRUE(opener->OpenedExisting());
  EXPECT_EQ(opener->Bytes()[8191], std::byte{0x5A});
  opener->Bytes()[0] = std::byte{0xA5};
  EXPECT_EQ(creator->Bytes()[0], std::byte{0xA5});

  const fs::path file = root() / "kernel" / "shm" / "TrvFrame";
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::mask, fs::perms::owner_all);
}

TEST_F(SharedMemoryTest, OtherSizeIsRefusedWhileOpen) {
  auto block = OpenBlock("TrvFrame", 4096);
  ASSERT_TRUE(block);
  // One byte less still needs the same single page where pages are 4096 bytes, so the exact size
  // must be compared, not the page count.
  EXPECT_EQ(SharedMemory::Open("TrvFrame", 4095).error(), kErrorInvalidParameter);
  EXPECT_EQ(SharedMemory::Open("TrvFrame", 8192).error(), kErrorInvalidParameter);
}

TEST_F(SharedMemoryTest, LastHandleClosedGivesAFreshBlockOfAnySize) {
  auto block = OpenBlock("TrvFrame", 4096);
  ASSERT_TRUE(block);
  // Fills the block with nonzero bytes so that anything left over would fail the zero check on the
  // fresh one.
  std::ranges::fill(block->Bytes(), std::byte{0xFF});
  block.reset();

  auto fresh = OpenBlock("TrvFrame", 16384);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->OpenedExisting());
  EXPECT_TRUE(AllZero(fresh->Bytes()));
}

struct BadOpen {
  const char* label;
  std::string name;
  std::size_t size;
};

// Tests are listed by their label.
void PrintTo(const BadOpen& c, std::ostream* out) { *out << c.label; }

class SharedMemoryArgumentsTest : public torven::testing::MachineRootTest,
                                  public ::testing::WithParamInterface<BadOpen> {};

// Each row spoils one argument and keeps the other valid, so the refusal can be traced to it. The
// name of 256 bytes is one over the file name limit, and ~0 is the largest size_t.
INSTANTIATE_TEST_SUITE_P(Refused, SharedMemoryArgumentsTest,
                         ::testing::Values(BadOpen{"EmptyName", "", 16}, BadOpen{"ZeroSize", "TrvFrame", 0},
                                           BadOpen{"NameTooLong", std::string(256, 'n'), 16},
                                           BadOpen{"SizeBeyondAnyFile", "TrvFrame", ~std::size_t{0}}),
                         [](const ::testing::TestParamInfo<BadOpen>& info) { return info.param.label; });

TEST_P(SharedMemoryArgumentsTest, AreRefusedWith87) {
  EXPECT_EQ(SharedMemory::Open(GetParam().name, GetParam().size).error(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace torven::platform
