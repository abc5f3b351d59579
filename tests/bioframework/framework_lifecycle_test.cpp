/*
 * Exercises how the framework counts Init and Terminate calls, which calls refuse to work before
 * an Init, and what the final Terminate cleans up. Call sequences come from a table, and
 * Initialised() then probes the result through an ordinary call. The Init count outlives a single
 * sequence, so the table test drains it before moving on. What reaches the provider is read from
 * the fake provider's call counts and lifecycle log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/bioframework/framework_fixture.h"

namespace torven::testing {
namespace {

using LifecycleTest = FrameworkTest;

// Whether an Init is in force, as every other call sees it.
bool Initialised() { return BioAPI_BSPDetach(1) != BioAPIERR_FRAMEWORK_NOT_INITIALIZED; }

// One framework call and the code it must answer with. The version matters for kInit alone;
// kTerminate entries carry 0, which is not passed on.
struct Step {
  enum { kInit, kTerminate } call;
  BioAPI_VERSION version;
  BioAPI_RETURN expected;
};

// The state in initialised_after is probed after the steps but before the clean-up: Init, Init,
// Terminate leaves one Init in force, so it is true there.
struct Sequence {
  const char* name;
  std::vector<Step> steps;
  bool initialised_after;
};

TEST_F(LifecycleTest, InitAndTerminateSequences) {
  const std::vector<Sequence> sequences = {
      {"version 1.0 is refused", {{Step::kInit, 0x10, BioAPIERR_INCOMPATIBLE_VERSION}}, false},
      {"version 2.1 is refused", {{Step::kInit, 0x21, BioAPIERR_INCOMPATIBLE_VERSION}}, false},
      {"terminate without init", {{Step::kTerminate, 0, BioAPIERR_FRAMEWORK_NOT_INITIALIZED}}, false},
      {"one init", {{Step::kInit, 0x20, BioAPI_OK}}, true},
      {"two inits need two terminates",
       {{Step::kInit, 0x20, BioAPI_OK}, {Step::kInit, 0x20, BioAPI_OK}, {Step::kTerminate, 0, BioAPI_OK}},
       true},
      {"a third terminate is refused",
       {{Step::kInit, 0x20, BioAPI_OK},
        {Step::kInit, 0x20, BioAPI_OK},
        {Step::kTerminate, 0, BioAPI_OK},
        {Step::kTerminate, 0, BioAPI_OK},
        {Step::kTerminate, 0, BioAPIERR_FRAMEWORK_NOT_INITIALIZED}},
       false},
      {"init again after the last terminate",
       {{Step::kInit, 0x20, BioAPI_OK}, {Step::kTerminate, 0, BioAPI_OK}, {Step::kInit, 0x20, BioAPI_OK}},
       true},
  };
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    for (const Step& step : sequence.steps) {
      EXPECT_EQ(step.call == Step::kInit ? BioAPI_Init(step.version) : BioAPI_Terminate(), step.expected);
    }
    EXPECT_EQ(Initialised(), sequence.initialised_after);
    // Takes back whatever Inits the sequence left, so the next one starts from a count of zero.
    // The first refused Terminate ends the loop.
    while (BioAPI_Terminate() == BioAPI_OK) {
    }
  }
}

// No Init is made here, and the calls carry an unregistered UUID and handles that were never
// issued. The expected code therefore also shows that the Init check wins over complaints about
// those arguments.
TEST_F(LifecycleTest, EveryCallButTheFreeOnesNeedsInit) {
  const TestUuid uuid(1);
  BioAPI_HANDLE handle = 0;
  BioAPI_BSP_SCHEMA* bsps = nullptr;
  BioAPI_BFP_SCHEMA* bfps = nullptr;
  BioAPI_UNIT_SCHEMA* units = nullptr;
  BioAPI_BFP_LIST_ELEMENT* bfp_list = nullptr;
  std::uint32_t count = 0;
  BioAPI_BIR_HANDLE captured = 0;
  const std::vector<std::pair<const char*, std::function<BioAPI_RETURN()>>> calls = {
      {"BSPLoad", [&] { return BioAPI_BSPLoad(uuid.get(), nullptr, nullptr); }},
      {"BSPUnload", [&] { return BioAPI_BSPUnload(uuid.get(), nullptr, nullptr); }},
      {"BSPAttach", [&] { return BioAPI_BSPAttach(uuid.get(), 0x20, nullptr, 0, &handle); }},
      {"BSPDetach", [&] { return BioAPI_BSPDetach(1); }},
      {"EnumBSPs", [&] { return BioAPI_EnumBSPs(&bsps, &count); }},
      {"EnumBFPs", [&] { return BioAPI_EnumBFPs(&bfps, &count); }},
      {"QueryUnits", [&] { return BioAPI_QueryUnits(uuid.get(), &units, &count); }},
      {"QueryBFPs", [&] { return BioAPI_QueryBFPs(uuid.get(), &bfp_list, &count); }},
      {"Capture", [&] { return BioAPI_Capture(1, 1, 0, nullptr, &captured, -1, nullptr); }},
      {"Cancel", [&] { return BioAPI_Cancel(1); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), BioAPIERR_FRAMEWORK_NOT_INITIALIZED) << name;
  // Free answers without an Init, and a null pointer counts as success.
  EXPECT_EQ(BioAPI_Free(nullptr), BioAPI_OK);
}

TEST_F(LifecycleTest, TheLastTerminateDetachesAndUnloadsEverything) {
  const TestUuid uuid(1);
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  // AttachFake adds an Init of its own, which is why the first Terminate below still leaves one in
  // force and a second is needed.
  const BioAPI_HANDLE handle = AttachFake(uuid);
  ASSERT_EQ(BioAPI_Terminate(), BioAPI_OK);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 0) << "one Init is still in force";
  // A call on the handle still succeeds, so the attachment survived the first Terminate.
  EXPECT_EQ(BioAPI_Cancel(handle), BioAPI_OK);
  ASSERT_EQ(BioAPI_Terminate(), BioAPI_OK);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPDetach), 1);
  EXPECT_EQ(fake().LastHandle(FakeEntry::kBSPDetach), handle);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 1);
  // Unload is the last entry in the log, so the detach counted above came before it.
  EXPECT_EQ(fake().Lifecycle().back(), "-BSPUnload");
}

TEST_F(LifecycleTest, FrameworkInfoNeedsNoInit) {
  BioAPI_FRAMEWORK_SCHEMA schema;
  // The fill makes the zero and null fields checked below meaningful: they can only come from the
  // call.
  std::memset(&schema, 0xAB, sizeof schema);
  ASSERT_EQ(BioAPI_GetFrameworkInfo(&schema), BioAPI_OK);
  const BioAPI_UUID expected = {0x7f, 0xb0, 0x38, 0x72, 0x4a, 0x74, 0x4c, 0x3f,
                                0x9d, 0x3b, 0x60, 0x7e, 0x44, 0x06, 0x6e, 0xfc};
  EXPECT_EQ(std::memcmp(schema.FrameworkUuid, expected, sizeof expected), 0);
  EXPECT_STREQ(schema.FwDescription, "Nortavi BioAPI Framework");
  EXPECT_STREQ(reinterpret_cast<const char*>(schema.Path), "NvBioAPI.dll");
  EXPECT_EQ(schema.SpecVersion, 0x20);
  EXPECT_STREQ(schema.ProductVersion, "01-00");
  EXPECT_STREQ(schema.Vendor, "Nortavi, Ltd.");
  // With the 0xAB fill, a zero in the last byte shows that the call wrote to the end of the array
  // and not just the text.
  EXPECT_EQ(schema.Vendor[BioAPI_STRING_SIZE - 1], '\0');
  const BioAPI_UUID zero{};
  EXPECT_EQ(std::memcmp(schema.FwPropertyId, zero, sizeof zero), 0);
  EXPECT_EQ(schema.FwProperty.Length, 0u);
  EXPECT_EQ(schema.FwProperty.Data, nullptr);
  // Path is framework memory that the caller must free, and this works without an Init too.
  EXPECT_EQ(BioAPI_Free(schema.Path), BioAPI_OK);
  EXPECT_EQ(BioAPI_GetFrameworkInfo(nullptr), BioAPIERR_INVALID_OUTPUT_POINTER);
}

}  // namespace
}  // namespace torven::testing
