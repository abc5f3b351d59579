// What applications get back from the calls whose provider output is
// memory: framework copies only, and every provider block back with the
// provider, wiped where it held a record, a payload or a candidate value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/bioframework/framework_fixture.h"

namespace torven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, so the result stays usable after the block is freed. A length of 0 gives
// an empty vector, even with a null pointer.
Bytes BytesOf(const BioAPI_DATA& data) {
  const auto* bytes = static_cast<const std::uint8_t*>(data.Data);
  return Bytes(bytes, bytes + data.Length);
}

// Attaches the fake provider before each test and checks afterwards that its blocks came back. The
// destructor body runs before that of the base class, so the count is read before the base fixture
// is taken down.
class ResultCopyTest : public FrameworkTest {
 protected:
  ResultCopyTest() : handle_(AttachFake(uuid_)) {}
  ~ResultCopyTest() override { EXPECT_EQ(fake().Outstanding(), 0u) << "provider blocks never given back"; }

  // True when every block that reached BioSPI_Free was zero by then.
  bool AllReturnedZero() {
    // An empty list also counts as all zero, so the tests check the number of freed blocks
    // alongside this.
    const auto freed = fake().Freed();
    return std::all_of(freed.begin(), freed.end(), [](const FreedBlock& block) { return block.was_zero; });
  }

  // Must stay declared before handle_: members are initialised in declaration order, and attaching
  // needs the finished UUID.
  TestUuid uuid_{1};
  BioAPI_HANDLE handle_;
};

TEST_F(ResultCopyTest, RecordDataIsCopiedAndTheProvidersBlocksWiped) {
  fake().SetBirData({1, 2, 3, 4, 5}, {9, 8});
  BioAPI_BIR bir;
  // Filled with 0xEE so that lengths and pointers left unwritten by the call would show up.
  std::memset(&bir, 0xEE, sizeof bir);
  ASSERT_EQ(BioAPI_GetBIRFromHandle(handle_, 5, &bir), BioAPI_OK);
  EXPECT_EQ(BytesOf(bir.BiometricData), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(BytesOf(bir.SecurityBlock), (Bytes{9, 8}));
  EXPECT_EQ(bir.Header.HeaderVersion, 0x20) << "the provider writes the header in place";
  // Two blocks, one for the biometric data and one for the security block.
  ASSERT_EQ(fake().Freed().size(), 2u);
  EXPECT_TRUE(AllReturnedZero());
  // The record now holds framework copies, so the application frees them with BioAPI_Free and the
  // provider is not involved.
  EXPECT_EQ(BioAPI_Free(bir.BiometricData.Data), BioAPI_OK);
  EXPECT_EQ(BioAPI_Free(bir.SecurityBlock.Data), BioAPI_OK);
}

TEST_F(ResultCopyTest, RecordWithoutSecurityBlockAndUnwritableRecord) {
  fake().SetBirData({7}, {});
  BioAPI_BIR bir;
  std::memset(&bir, 0xEE, sizeof bir);
  ASSERT_EQ(BioAPI_GetBIRFromHandle(handle_, 5, &bir), BioAPI_OK);
  EXPECT_EQ(bir.SecurityBlock.Length, 0u);
  // An empty block gives a null pointer and no allocation, so the biometric data alone has to be
  // freed.
  EXPECT_EQ(bir.SecurityBlock.Data, nullptr);
  BioAPI_Free(bir.BiometricData.Data);
  EXPECT_EQ(BioAPI_GetBIRFromHandle(handle_, 5, nullptr), BioAPIERR_INVALID_OUTPUT_POINTER);
  // Undoes every Init, so that the last check shows the output pointer being tested before the
  // Init state.
  while (BioAPI_Terminate() == BioAPI_OK) {
  }
  EXPECT_EQ(BioAPI_GetBIRFromHandle(handle_, 5, nullptr), BioAPIERR_INVALID_OUTPUT_POINTER) << "even before Init";
}

TEST_F(ResultCopyTest, PayloadsAreClearedFirstAndCopiedWithWiping) {
  fake().SetPayload({0xAA, 0xBB});
  BioAPI_BOOL result = 0;
  BioAPI_FMR achieved = 0;
  BioAPI_BIR_HANDLE adapted = 0;
  BioAPI_INPUT_BIR input{};

  // A null payload pointer is allowed and means that none is wanted.
  EXPECT_EQ(BioAPI_VerifyMatch(handle_, 2072, &input, &input, &adapted, &result, &achieved, nullptr), BioAPI_OK);
  EXPECT_TRUE(fake().Freed().empty()) << "no payload asked for, none handed out";

  // Starts with a length and an address that are not real. The provider fails in this call, so the
  // zero and null checked below must come from the framework clearing them.
  BioAPI_DATA payload{123, reinterpret_cast<void*>(0x1)};
  fake().SetResult(FakeEntry::kVerifyMatch, 0x0100010F);
  EXPECT_EQ(BioAPI_VerifyMatch(handle_, 2072, &input, &input, &adapted, &result, &achieved, &payload), 0x0100010Fu);
  EXPECT_EQ(payload.Length, 0u) << "cleared before the call";
  EXPECT_EQ(payload.Data, nullptr);

  // Runs the same check for VerifyMatch and then Verify, which both return a payload.
  for (const bool verify : {false, true}) {
    // Needed in the first round, as the failure set above would otherwise still apply.
    fake().SetResult(FakeEntry::kVerifyMatch, BioAPI_OK);
    payload = BioAPI_DATA{};
    ASSERT_EQ(verify ? BioAPI_Verify(handle_, 2072, &input, 0, &adapted, &result, &achieved, &payload, -1, nullptr)
                     : BioAPI_VerifyMatch(handle_, 2072, &input, &input, &adapted, &result, &achieved, &payload),
              BioAPI_OK);
    EXPECT_EQ(BytesOf(payload), (Bytes{0xAA, 0xBB}));
    BioAPI_Free(payload.Data);
  }
  // One block per successful call; neither the call without a payload nor the failing one added
  // any.
  EXPECT_EQ(fake().Freed().size(), 2u);
  EXPECT_TRUE(AllReturnedZero());
}

// Control output is copied and given back like a payload, but its block returns with the bytes
// still in it. That is what was_zero being false shows.
TEST_F(ResultCopyTest, ControlOutputIsCopiedWithoutWiping) {
  fake().SetControlOutput({1, 2, 3});
  BioAPI_DATA input{}, output{};
  ASSERT_EQ(BioAPI_ControlUnit(handle_, 1, 0x101, &input, &output), BioAPI_OK);
  EXPECT_EQ(BytesOf(output), (Bytes{1, 2, 3}));
  ASSERT_EQ(fake().Freed().size(), 1u);
  EXPECT_FALSE(fake().Freed()[0].was_zero);
  BioAPI_Free(output.Data);
  EXPECT_EQ(BioAPI_ControlUnit(handle_, 1, 0x101, &input, nullptr), BioAPI_OK) << "no output wanted";
}

TEST_F(ResultCopyTest, CandidatesComeBackAsFrameworkCopies) {
  BioAPI_UUID record{};
  record[0] = 0x42;
  // Type 1 identifies a record by UUID. The other two candidates, of types 2 and 3, carry a number
  // that is read back through BIRInArray.
  FakeCandidate by_uuid{1};
  std::memcpy(by_uuid.uuid, record, sizeof record);
  fake().SetCandidates({{2, 17, {}, 1000}, {3, 4}, by_uuid});
  std::uint32_t count = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  BioAPI_IDENTIFY_POPULATION population{};
  ASSERT_EQ(BioAPI_Identify(handle_, 457, 0, &population, 3, 0, 3, &count, &candidates, -1, nullptr), BioAPI_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(candidates[0].Type, 2);
  EXPECT_EQ(*candidates[0].BIR.BIRInArray, 17u);
  EXPECT_EQ(candidates[0].FMRAchieved, 1000);
  EXPECT_EQ(*candidates[1].BIR.BIRInArray, 4u);
  EXPECT_EQ(std::memcmp(*candidates[2].BIR.BIRInDataBase, record, sizeof record), 0);
  // The provider allocates each candidate's value separately: 3 values + 1 array = 4 blocks.
  EXPECT_EQ(fake().Freed().size(), 4u) << "three values and the array";
  // The values come before the array, which holds the pointers to them. BIRInArray shares its
  // storage with BIRInDataBase, so freeing through it also covers the UUID candidate.
  for (std::uint32_t i = 0; i < count; ++i) BioAPI_Free(candidates[i].BIR.BIRInArray);
  BioAPI_Free(candidates);
}

TEST_F(ResultCopyTest, ACandidateOfUnknownTypeFailsAndLeavesNothingBehind) {
  // The unknown type 7 sits between two valid ones, so the failure comes after one value was
  // already handled and with another still to be given back.
  fake().SetCandidates({{2, 1}, {7, 2}, {3, 3}});
  std::uint32_t count = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  BioAPI_INPUT_BIR input{};
  BioAPI_IDENTIFY_POPULATION population{};
  EXPECT_EQ(BioAPI_IdentifyMatch(handle_, 457, &input, &population, 3, 0, 3, &count, &candidates, -1),
            BioAPIERR_FUNCTION_FAILED);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(candidates, nullptr);
  EXPECT_EQ(fake().Freed().size(), 4u) << "every value, the unknown one too, and the array";
}

TEST_F(ResultCopyTest, AnEmptyCandidateListIsGivenBack) {
  fake().SetCandidates({});
  // Starts at 9 so that the zero below must have been written by the call.
  std::uint32_t count = 9;
  BioAPI_CANDIDATE* candidates = nullptr;
  BioAPI_IDENTIFY_POPULATION population{};
  EXPECT_EQ(BioAPI_Identify(handle_, 457, 0, &population, 3, 0, 3, &count, &candidates, -1, nullptr), BioAPI_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(candidates, nullptr);
}

// Results are still copied when the provider has no free entry, but its own two blocks cannot be
// returned and stay outstanding.
TEST_F(ResultCopyTest, AProviderWithoutFreeKeepsItsBlocks) {
  const TestUuid uuid(2);
  RegisterFake(uuid, FakeVariant::kNoFree);
  ASSERT_EQ(BioAPI_BSPLoad(uuid.get(), nullptr, nullptr), BioAPI_OK);
  BioAPI_HANDLE handle = 0;
  ASSERT_EQ(BioAPI_BSPAttach(uuid.get(), BioAPI_VERSION_2_0, nullptr, 0, &handle), BioAPI_OK);
  FakeBspControl& no_free = FakeControl(FakeVariant::kNoFree);
  no_free.SetBirData({1, 2}, {3});
  BioAPI_BIR bir{};
  ASSERT_EQ(BioAPI_GetBIRFromHandle(handle, 1, &bir), BioAPI_OK);
  EXPECT_EQ(BytesOf(bir.BiometricData), (Bytes{1, 2}));
  EXPECT_EQ(BytesOf(bir.SecurityBlock), (Bytes{3}));
  EXPECT_EQ(no_free.Outstanding(), 2u);
  BioAPI_Free(bir.BiometricData.Data);
  BioAPI_Free(bir.SecurityBlock.Data);
  // Clears the two outstanding blocks of this variant, so that later tests using it start from
  // zero.
  no_free.Reset();
}

TEST_F(ResultCopyTest, UnitQueriesCopyTheSchemasAndTheirProperties) {
  BioAPI_UNIT_SCHEMA unit{};
  unit.UnitId = 0x1234;
  unit.UnitCategory = BioAPI_CATEGORY_SENSOR;
  std::strcpy(unit.VendorInformation, "Nortavi, Ltd.");
  BioAPI_UNIT_SCHEMA plain{};
  plain.UnitId = 0x99;
  // One unit with a property and one without, to cover both the copied and the null case.
  fake().SetUnits({{unit, {5, 6, 7}}, {plain, {}}});
  BioAPI_UNIT_SCHEMA* units = nullptr;
  std::uint32_t count = 0;
  ASSERT_EQ(BioAPI_QueryUnits(uuid_.get(), &units, &count), BioAPI_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(units[0].UnitId, 0x1234u);
  EXPECT_STREQ(units[0].VendorInformation, "Nortavi, Ltd.");
  EXPECT_EQ(BytesOf(units[0].UnitProperty), (Bytes{5, 6, 7}));
  EXPECT_EQ(units[1].UnitProperty.Data, nullptr);
  // The property is a separate copy and must be freed before the array through which it is
  // reached.
  BioAPI_Free(units[0].UnitProperty.Data);
  BioAPI_Free(units);
  // The second unit has no property, so it adds no block to be freed.
  EXPECT_EQ(fake().Freed().size(), 2u) << "the property block and the array";

  EXPECT_EQ(BioAPI_QueryUnits(TestUuid(9).get(), &units, &count), BioAPIERR_INVALID_UUID);
  EXPECT_EQ(BioAPI_QueryUnits(uuid_.get(), &units, nullptr), BioAPIERR_INVALID_OUTPUT_POINTER);
  EXPECT_EQ(BioAPI_QueryUnits(nullptr, &units, &count), BioAPIERR_INVALID_INPUT_POINTER);
  fake().SetResult(FakeEntry::kQueryUnits, 0x01000106);
  EXPECT_EQ(BioAPI_QueryUnits(uuid_.get(), &units, &count), 0x01000106u);
  // After a provider failure the outputs are zero and null, so a caller cannot mistake the array
  // freed above for a result.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(units, nullptr);
}

TEST_F(ResultCopyTest, BfpQueries) {
  BioAPI_BFP_LIST_ELEMENT bfp{};
  bfp.BFPCategory = 4;
  bfp.BFPUuid[0] = 0x77;
  fake().SetBfps({bfp});
  BioAPI_BFP_LIST_ELEMENT* list = nullptr;
  std::uint32_t count = 0;
  ASSERT_EQ(BioAPI_QueryBFPs(uuid_.get(), &list, &count), BioAPI_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0].BFPCategory, 4u);
  EXPECT_EQ(list[0].BFPUuid[0], 0x77);
  // These elements contain no pointers, so a single free releases the whole list.
  BioAPI_Free(list);
}

// A provider may lack the query entry points and still load; the queries then answer with a code
// of their own instead of calling it.
TEST_F(ResultCopyTest, QueriesOfAProviderWithoutTheEntryPoints) {
  const TestUuid uuid(3);
  RegisterFake(uuid, FakeVariant::kLifecycleOnly);
  ASSERT_EQ(BioAPI_BSPLoad(uuid.get(), nullptr, nullptr), BioAPI_OK);
  BioAPI_UNIT_SCHEMA* units = nullptr;
  BioAPI_BFP_LIST_ELEMENT* list = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(BioAPI_QueryUnits(uuid.get(), &units, &count), BioAPIERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(BioAPI_QueryBFPs(uuid.get(), &list, &count), BioAPIERR_FUNCTION_NOT_SUPPORTED);
}

}  // namespace
}  // namespace torven::testing
