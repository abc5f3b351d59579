// The copy routines on their own, with a provider heap that follows every
// block and an allocator that fails on demand: each failure path must still
// give every provider block back and leave no framework copy behind (the
// ASan build checks the latter).
#include "bioframework/nvbioapi/result_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "bioframework/nvbioapi/framework_memory.h"

namespace torven::bioframework {
namespace {

// Provider memory: blocks handed out, and what came back (zeroed or not).
struct ProviderHeap {
  // Each live block is kept with its size, so the free callback knows how many bytes to check for
  // zero. An entry that is still here when the fixture ends is a block nobody gave back.
  std::map<void*, std::size_t> live;
  // Gets one entry per block given back, in the order of return, so a test can check both the
  // order and which blocks were wiped.
  std::vector<bool> returned_zero;

  // The bytes are copied into a malloc block, so the caller's buffer may go away at once;
  // ProviderFreeForTest releases the block with the matching std::free.
  void* Hand(const void* bytes, std::size_t size) {
    void* block = std::malloc(size);
    std::memcpy(block, bytes, size);
    live[block] = size;
    return block;
  }
};
// The free callback receives nothing but the block pointer, so it reaches the current heap through
// this global. The fixture sets it in its constructor and clears it in its destructor.
ProviderHeap* g_heap = nullptr;

BioAPI_RETURN ProviderFreeForTest(void* block) {
  const auto found = g_heap->live.find(block);
  // A foreign pointer, or a block given back twice, fails the test here and returns before the
  // memory is read or freed again.
  if (found == g_heap->live.end()) {
    ADD_FAILURE() << "the provider got back a block it never handed out";
    return BioAPI_OK;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  // The zero check has to come before std::free and before the entry with the block's size is
  // erased.
  g_heap->returned_zero.push_back(std::all_of(bytes, bytes + found->second, [](std::uint8_t b) { return b == 0; }));
  g_heap->live.erase(found);
  std::free(block);
  return BioAPI_OK;
}

class ResultCopyRoutineTest : public ::testing::Test {
 protected:
  ResultCopyRoutineTest() { g_heap = &heap_; }
  ~ResultCopyRoutineTest() override {
    // The failure setting lives outside the fixture, so it is switched off here; otherwise it
    // would carry over into the next test's allocations.
    testing::FailAllocationAfter(-1);
    EXPECT_TRUE(heap_.live.empty()) << heap_.live.size() << " provider blocks were never given back";
    g_heap = nullptr;
  }

  BioAPI_DATA Data(std::vector<std::uint8_t> bytes) {
    return BioAPI_DATA{static_cast<std::uint32_t>(bytes.size()), heap_.Hand(bytes.data(), bytes.size())};
  }
  // A candidate with its value: a 16-byte UUID for type 1, a 32-bit index otherwise.
  BioAPI_CANDIDATE Candidate(std::uint8_t type, std::uint32_t index) {
    BioAPI_CANDIDATE candidate{};
    candidate.Type = type;
    BioAPI_UUID value{};
    std::memcpy(value, &index, sizeof index);
    // The index fills the first four bytes of the value; for type 1 the other twelve stay zero.
    const std::size_t size = type == BioAPI_DB_TYPE ? sizeof value : sizeof index;
    candidate.BIR.BIRInArray = static_cast<std::uint32_t*>(heap_.Hand(value, size));
    return candidate;
  }
  // Copies the structs as raw bytes, so the array block still points at the value blocks handed
  // out earlier. With three candidates the heap holds four live blocks: three values and the
  // array.
  BioAPI_CANDIDATE* Array(const std::vector<BioAPI_CANDIDATE>& candidates) {
    return static_cast<BioAPI_CANDIDATE*>(heap_.Hand(candidates.data(), candidates.size() * sizeof(BioAPI_CANDIDATE)));
  }

  ProviderHeap heap_;
};

TEST_F(ResultCopyRoutineTest, DataIsCopiedAndTheProviderBlockWipedOrNot) {
  for (const bool wipe : {true, false}) {
    SCOPED_TRACE(wipe ? "with wiping" : "without wiping");
    BioAPI_DATA data = Data({1, 2, 3, 4});
    void* provider_block = data.Data;
    ASSERT_EQ(CopyProviderData(data, wipe, ProviderFreeForTest), BioAPI_OK);
    ASSERT_NE(data.Data, provider_block);
    EXPECT_EQ(data.Length, 4u);
    EXPECT_EQ(std::memcmp(data.Data, "\1\2\3\4", 4), 0);
    ASSERT_EQ(heap_.returned_zero.size(), 1u);
    // The block held 1 to 4, so it can read as zero only if it was wiped before it came back.
    EXPECT_EQ(heap_.returned_zero[0], wipe);
    (void)FreeFrameworkBlock(data.Data);
    // Without this the second pass would find two entries and look at the first pass's result.
    heap_.returned_zero.clear();
  }
}

TEST_F(ResultCopyRoutineTest, AFailedDataCopyStillGivesTheBlockBack) {
  BioAPI_DATA data = Data({9, 9});
  // With 0 the very first framework allocation fails. Provider blocks come from malloc and are not
  // affected.
  testing::FailAllocationAfter(0);
  EXPECT_EQ(CopyProviderData(data, true, ProviderFreeForTest), BioAPIERR_MEMORY_ERROR);
  EXPECT_EQ(data.Data, nullptr);
  EXPECT_EQ(data.Length, 0u);
  // The block is wiped before its return even though no copy of it was made.
  EXPECT_EQ(heap_.returned_zero, std::vector<bool>{true});
}

TEST_F(ResultCopyRoutineTest, AnEmptyBlockIsGivenBackWithoutACopy) {
  BioAPI_DATA data = Data({5});
  // The block really holds one byte, but the length says it is empty. The result is success with a
  // null pointer, and the block still has to go back.
  data.Length = 0;
  EXPECT_EQ(CopyProviderData(data, true, ProviderFreeForTest), BioAPI_OK);
  EXPECT_EQ(data.Data, nullptr);
  EXPECT_EQ(heap_.returned_zero.size(), 1u);
}

TEST_F(ResultCopyRoutineTest, RecordWhoseBiometricCopyFailsDropsItsSecurityBlock) {
  BioAPI_BIR bir{};
  bir.BiometricData = Data({1, 2, 3});
  bir.SecurityBlock = Data({7, 7});
  testing::FailAllocationAfter(0);
  EXPECT_EQ(CopyProviderBir(bir, ProviderFreeForTest), BioAPIERR_MEMORY_ERROR);
  EXPECT_EQ(bir.BiometricData.Data, nullptr);
  EXPECT_EQ(bir.SecurityBlock.Data, nullptr);
  EXPECT_EQ(bir.SecurityBlock.Length, 0u);
  // The biometric block goes back first and is wiped; the security block follows with its two 7s
  // intact, since it is dropped without a copy.
  EXPECT_EQ(heap_.returned_zero, (std::vector<bool>{true, false}));
}

struct CandidateFailure {
  const char* name;
  std::vector<std::uint8_t> types;
  // Counts the framework allocations that succeed first. The values are copied before the array:
  // with three candidates, 1 makes the second value fail, and 3 lets all three values through and
  // makes the array fail.
  long allocations_before_failure;  // -1: none fails
  BioAPI_RETURN expected;
};

TEST_F(ResultCopyRoutineTest, FailedCandidateCopiesLeaveNothingBehind) {
  const std::vector<CandidateFailure> cases = {
      {"second value cannot be copied", {2, 2, 3}, 1, BioAPIERR_MEMORY_ERROR},
      {"the array cannot be copied", {2, 3, 1}, 3, BioAPIERR_MEMORY_ERROR},
      {"unknown type in the middle", {2, 7, 2}, -1, BioAPIERR_FUNCTION_FAILED},
      {"unknown type first", {9, 1}, -1, BioAPIERR_FUNCTION_FAILED},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<BioAPI_CANDIDATE> candidates;
    for (std::size_t i = 0; i < test.types.size(); ++i) {
      candidates.push_back(Candidate(test.types[i], static_cast<std::uint32_t>(i)));
    }
    BioAPI_CANDIDATE* array = Array(candidates);
    testing::FailAllocationAfter(test.allocations_before_failure);
    EXPECT_EQ(CopyProviderCandidates(static_cast<std::uint32_t>(candidates.size()), &array, ProviderFreeForTest),
              test.expected);
    // Switched off before the next case, which sets its own count.
    testing::FailAllocationAfter(-1);
    EXPECT_EQ(array, nullptr);
    // Covers the array and every value, including the value of a candidate whose type is unknown:
    // for types 2, 7, 2 that is four blocks.
    EXPECT_TRUE(heap_.live.empty());
    heap_.returned_zero.clear();
  }
}

TEST_F(ResultCopyRoutineTest, CandidatesOfKnownTypesAreCopiedWithTheirValues) {
  // Both indices are non-zero, so a value block that comes back as zeros was wiped and not merely
  // empty from the start.
  std::vector<BioAPI_CANDIDATE> candidates = {Candidate(2, 11), Candidate(3, 22)};
  // Must be set before Array, which takes a byte copy of the candidates.
  candidates[1].FMRAchieved = 457;
  BioAPI_CANDIDATE* array = Array(candidates);
  ASSERT_EQ(CopyProviderCandidates(2, &array, ProviderFreeForTest), BioAPI_OK);
  EXPECT_EQ(*array[0].BIR.BIRInArray, 11u);
  EXPECT_EQ(*array[1].BIR.BIRInArray, 22u);
  EXPECT_EQ(array[1].FMRAchieved, 457);
  // The two values were wiped before they went back; the array need not be.
  EXPECT_EQ(heap_.returned_zero, (std::vector<bool>{true, true, false}));
  (void)FreeFrameworkBlock(array[0].BIR.BIRInArray);
  (void)FreeFrameworkBlock(array[1].BIR.BIRInArray);
  (void)FreeFrameworkBlock(array);
}

TEST_F(ResultCopyRoutineTest, UnitSchemasWhosePropertyCannotBeCopiedAreNotHandedOut) {
  BioAPI_UNIT_SCHEMA schemas[2] = {};
  schemas[0].UnitProperty = Data({1, 2});
  schemas[1].UnitProperty = Data({3, 4});
  auto* array = static_cast<BioAPI_UNIT_SCHEMA*>(heap_.Hand(schemas, sizeof schemas));
  testing::FailAllocationAfter(2);  // the array and the first property copy succeed
  // The third allocation, for the second property, fails. The caller gets a null array, and the
  // fixture's destructor checks that both properties and the array went back to the provider.
  EXPECT_EQ(CopyProviderUnitSchemas(2, &array, ProviderFreeForTest), BioAPIERR_MEMORY_ERROR);
  EXPECT_EQ(array, nullptr);
}

}  // namespace
}  // namespace torven::bioframework
