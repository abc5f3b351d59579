/*
 * Exercises attaching to and detaching from a provider through the public BioAPI calls, with a
 * fake provider behind the framework. The fixture loads the fake, and the tests compare what the
 * caller gets back with what the fake recorded, which shows both the result and whether the
 * provider was asked at all. Handles that were refused, detached, altered or left over from before
 * an unload must be turned away.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/bioframework/framework_fixture.h"

namespace torven::testing {
namespace {

class AttachTest : public FrameworkTest {
 protected:
  // Members are initialised before the constructor body runs, so `uuid_` is ready here although it
  // is declared last.
  AttachTest() { LoadFake(uuid_); }

  BioAPI_RETURN Attach(const std::vector<BioAPI_UNIT_ID>& unit_ids, BioAPI_HANDLE& handle) {
    std::vector<BioAPI_UNIT_LIST_ELEMENT> units;
    for (const BioAPI_UNIT_ID id : unit_ids) units.push_back({BioAPI_CATEGORY_SENSOR, id});
    // A non-zero filler, so a zero seen after a failed call was written by that call.
    handle = 0xDEADBEEF;
    return BioAPI_BSPAttach(uuid_.get(), BioAPI_VERSION_2_0, units.data(), static_cast<std::uint32_t>(units.size()),
                            &handle);
  }

  TestUuid uuid_{1};
};

struct UnitListCase {
  const char* name;
  std::vector<BioAPI_UNIT_ID> units;
  BioAPI_RETURN expected;
};

TEST_F(AttachTest, UnitListsNeedInsertedUnits) {
  // Unit 7 counts as inserted from here on; unit 5 is not reported and so stands for an unknown
  // one.
  ASSERT_EQ(fake().RaiseEvent(7, BioAPI_NOTIFY_INSERT), BioAPI_OK);
  const std::vector<UnitListCase> cases = {
      {"no units", {}, BioAPI_OK},
      {"any unit", {0}, BioAPI_OK},
      {"no unit of the category", {0xFFFFFFFF}, BioAPI_OK},
      {"a unit never reported", {5}, BioAPIERR_INVALID_UNIT_ID},
      {"an inserted unit", {7}, BioAPI_OK},
      {"one of two never reported", {7, 0, 5}, BioAPIERR_INVALID_UNIT_ID},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The fake keeps counting over the whole loop, so a refused case is compared with the count
    // just before it.
    const int attaches = fake().Calls(FakeEntry::kBSPAttach);
    BioAPI_HANDLE handle = 0;
    EXPECT_EQ(Attach(test.units, handle), test.expected);
    if (test.expected == BioAPI_OK) {
      EXPECT_NE(handle, 0u);
      EXPECT_EQ(fake().LastHandle(FakeEntry::kBSPAttach), handle);
      EXPECT_EQ(fake().LastArguments(FakeEntry::kBSPAttach)[3], test.units.size()) << "unit count passed on";
    } else {
      EXPECT_EQ(handle, 0u);
      EXPECT_EQ(fake().Calls(FakeEntry::kBSPAttach), attaches) << "the provider is not asked";
    }
  }
}

TEST_F(AttachTest, ArgumentChecks) {
  BioAPI_HANDLE handle = 0xDEADBEEF;
  EXPECT_EQ(BioAPI_BSPAttach(uuid_.get(), 0x20, nullptr, 0, nullptr), BioAPIERR_INVALID_OUTPUT_POINTER);
  // The output handle is cleared even when another argument is refused.
  EXPECT_EQ(BioAPI_BSPAttach(nullptr, 0x20, nullptr, 0, &handle), BioAPIERR_INVALID_INPUT_POINTER);
  EXPECT_EQ(handle, 0u);
  handle = 0xDEADBEEF;
  // A null list is refused here because the count says it has an entry; with a count of 0 it is
  // accepted.
  EXPECT_EQ(BioAPI_BSPAttach(uuid_.get(), 0x20, nullptr, 1, &handle), BioAPIERR_INVALID_INPUT_POINTER);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(BioAPI_BSPAttach(uuid_.get(), 0x10, nullptr, 0, &handle), BioAPIERR_INCOMPATIBLE_VERSION);
  EXPECT_EQ(BioAPI_BSPAttach(TestUuid(2).get(), 0x20, nullptr, 0, &handle), BioAPIERR_INVALID_UUID);
}

TEST_F(AttachTest, TheProvidersRefusalLeavesNoAttachment) {
  fake().SetResult(FakeEntry::kBSPAttach, 0x01000119);
  BioAPI_HANDLE handle = 0;
  EXPECT_EQ(Attach({}, handle), 0x01000119u);
  EXPECT_EQ(handle, 0u);
  // The provider was given a handle before it refused, so that value has to be invalid afterwards.
  const BioAPI_HANDLE refused = fake().LastHandle(FakeEntry::kBSPAttach);
  EXPECT_EQ(BioAPI_Cancel(refused), BioAPIERR_INVALID_BSP_HANDLE);
  EXPECT_EQ(BioAPI_BSPDetach(refused), BioAPIERR_INVALID_BSP_HANDLE);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPDetach), 0);
}

TEST_F(AttachTest, HandlesAreMaskedAndMatchedWhole) {
  BioAPI_HANDLE handle = 0;
  ASSERT_EQ(Attach({}, handle), BioAPI_OK);
  ASSERT_EQ(BioAPI_Cancel(handle), BioAPI_OK);
  // Keeps the low 17 bits, which the entry with another module number reuses, so that only the
  // upper part can give it away.
  const BioAPI_HANDLE low_bits = handle & 0x1FFFF;
  const std::vector<std::pair<const char*, BioAPI_HANDLE>> strangers = {
      {"zero", 0},
      {"bit 17 set", handle | (1u << 17)},
      {"bit 22 set", handle | (1u << 22)},
      {"other low bits", handle ^ 0x1},
      {"another module number", low_bits | 0x800000},
      {"all bits", 0xFFFFFFFF},
  };
  for (const auto& [name, stranger] : strangers) {
    EXPECT_EQ(BioAPI_Cancel(stranger), BioAPIERR_INVALID_BSP_HANDLE) << name;
    EXPECT_EQ(BioAPI_BSPDetach(stranger), BioAPIERR_INVALID_BSP_HANDLE) << name;
  }
  // Only the first, valid Cancel reached the provider.
  EXPECT_EQ(fake().Calls(FakeEntry::kCancel), 1);
}

TEST_F(AttachTest, DetachEndsTheAttachmentWhateverTheProviderSays) {
  BioAPI_HANDLE first = 0, second = 0;
  ASSERT_EQ(Attach({}, first), BioAPI_OK);
  ASSERT_EQ(Attach({}, second), BioAPI_OK);
  EXPECT_NE(first, second);
  // The fake now fails the detach; its code is returned unchanged, yet the handle is dead
  // afterwards.
  fake().SetResult(FakeEntry::kBSPDetach, 0x01000101);
  EXPECT_EQ(BioAPI_BSPDetach(first), 0x01000101u);
  EXPECT_EQ(fake().LastHandle(FakeEntry::kBSPDetach), first);
  EXPECT_EQ(BioAPI_BSPDetach(first), BioAPIERR_INVALID_BSP_HANDLE);
  EXPECT_EQ(BioAPI_Cancel(first), BioAPIERR_INVALID_BSP_HANDLE);
  EXPECT_EQ(BioAPI_Cancel(second), BioAPI_OK) << "the other attachment lives on";
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPDetach), 1);
}

TEST_F(AttachTest, HandlesOfAnUnloadedProviderAreStale) {
  BioAPI_HANDLE handle = 0;
  ASSERT_EQ(Attach({}, handle), BioAPI_OK);
  ASSERT_EQ(BioAPI_BSPUnload(uuid_.get(), nullptr, nullptr), BioAPI_OK);
  // Loading the provider again must not revive the old handle.
  ASSERT_EQ(BioAPI_BSPLoad(uuid_.get(), nullptr, nullptr), BioAPI_OK);
  EXPECT_EQ(BioAPI_Cancel(handle), BioAPIERR_INVALID_BSP_HANDLE) << "same module number, new attachments";
}

}  // namespace
}  // namespace torven::testing
