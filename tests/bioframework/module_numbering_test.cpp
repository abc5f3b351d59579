/*
 * Checks how a newly loaded module gets its number from the ascending list of numbers in use.
 * NextModuleNumber is called without any framework state, and the result holds both the number and
 * the list position where it belongs.
 */
#include "bioframework/nvbioapi/module_numbering.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace torven::bioframework {
namespace {

// A module number occupies the top nine bits of a handle, so numbers are 0x800000 apart and 512 of
// them fit, from 0 to kTop (511 steps).
constexpr BioAPI_HANDLE kStep = 0x800000;
constexpr BioAPI_HANDLE kTop = 0xFF800000;

// Every number from `first` to `last` (inclusive), ascending.
std::vector<BioAPI_HANDLE> NumbersFrom(BioAPI_HANDLE first, BioAPI_HANDLE last) {
  std::vector<BioAPI_HANDLE> numbers;
  // The counter is 64 bits wide because the step after kTop is 0x100000000; in 32 bits it would
  // wrap to 0 and the loop would not end.
  for (std::uint64_t n = first; n <= last; n += kStep) numbers.push_back(static_cast<BioAPI_HANDLE>(n));
  return numbers;
}

std::vector<BioAPI_HANDLE> Without(std::vector<BioAPI_HANDLE> numbers, BioAPI_HANDLE gone) {
  std::erase(numbers, gone);
  return numbers;
}

// An empty expected value means that no number is left.
struct NumberingCase {
  const char* name;
  std::vector<BioAPI_HANDLE> in_use;
  std::optional<ModuleSlot> expected;
};

// Numbers follow the highest one in use until kTop is taken; after that the lowest gap is filled.
// With 0, 1, 4 and 511 steps in use, the answer is 2 steps at position 2.
TEST(ModuleNumberingTest, FollowsTheTailThenReusesGaps) {
  const std::vector<NumberingCase> cases = {
      {"empty list starts at 0", {}, ModuleSlot{0, 0}},
      {"after the tail", {0}, ModuleSlot{kStep, 1}},
      {"freed low numbers wait until the top is taken", {kStep * 3}, ModuleSlot{kStep * 4, 1}},
      {"top taken, 0 free", {kStep * 5, kTop}, ModuleSlot{0, 0}},
      {"top taken, first gap after the run from 0", {0, kStep, kStep * 4, kTop}, ModuleSlot{kStep * 2, 2}},
      {"the one free number in the middle", Without(NumbersFrom(0, kTop), kStep * 300), ModuleSlot{kStep * 300, 300}},
      {"all 512 in use", NumbersFrom(0, kTop), std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<ModuleSlot> slot = NextModuleNumber(test.in_use);
    // Stops the test on a mismatch, so the code below never reads an empty result.
    ASSERT_EQ(slot.has_value(), test.expected.has_value());
    if (!slot) continue;
    EXPECT_EQ(slot->number, test.expected->number);
    EXPECT_EQ(slot->position, test.expected->position);
  }
}

}  // namespace
}  // namespace torven::bioframework
