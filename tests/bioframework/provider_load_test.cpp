/*
 * Checks loading and unloading of providers: counted registrations, failure codes, module numbers
 * seen through attachment handles, and the handlers a provider receives. Providers are registered
 * on the test machine first, then loaded through the public calls, while the fake provider records
 * what reaches it. Handles issued by an attach reveal the module number in their top nine bits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bioapi/uuid_text.h"
#include "platform/registry.h"
#include "tests/bioframework/framework_fixture.h"

namespace torven::testing {
namespace {

using platform::registry::Access;
using platform::registry::Hive;
using platform::registry::Key;

class ProviderLoadTest : public FrameworkTest {
 protected:
  // Loading needs an Init in force, so the constructor makes one for each test. It uses EXPECT
  // because the fatal ASSERT macros return from the function and cannot be used in a constructor.
  ProviderLoadTest() { EXPECT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK); }

  // Uses a query as a probe: BioAPIERR_INVALID_UUID means not loaded, and any other answer, even a
  // failure, counts as loaded.
  static bool Loaded(const TestUuid& uuid) {
    BioAPI_BFP_LIST_ELEMENT* list = nullptr;
    std::uint32_t count = 0;
    return BioAPI_QueryBFPs(uuid.get(), &list, &count) != BioAPIERR_INVALID_UUID;
  }

  static BioAPI_HANDLE Attach(const TestUuid& uuid) {
    BioAPI_HANDLE handle = 0;
    // Not an ASSERT, since those need a function returning void; after a failure the test goes on
    // with whatever handle holds.
    EXPECT_EQ(BioAPI_BSPAttach(uuid.get(), BioAPI_VERSION_2_0, nullptr, 0, &handle), BioAPI_OK);
    return handle;
  }
};

// Serves as an identity only: the tests need a non-null handler to tell one registration from
// another.
BioAPI_RETURN IgnoreEvent(const BioAPI_UUID*, BioAPI_UNIT_ID, void*, const BioAPI_UNIT_SCHEMA*, BioAPI_EVENT) {
  return BioAPI_OK;
}

// Registrations are kept as pairs of handler and context, and the same pair may be registered
// twice. A pair that differs in either part is refused and uses up nothing. The provider itself is
// loaded once and unloaded once, with the last registration.
TEST_F(ProviderLoadTest, EachRegistrationNeedsItsUnload) {
  const TestUuid uuid(1);
  RegisterFake(uuid);
  int context = 0;
  ASSERT_EQ(BioAPI_BSPLoad(uuid.get(), IgnoreEvent, &context), BioAPI_OK);
  ASSERT_EQ(BioAPI_BSPLoad(uuid.get(), IgnoreEvent, &context), BioAPI_OK);
  EXPECT_EQ(BioAPI_BSPUnload(uuid.get(), IgnoreEvent, nullptr), BioAPIERR_BSP_NOT_LOADED) << "pair never registered";
  EXPECT_EQ(BioAPI_BSPUnload(uuid.get(), nullptr, &context), BioAPIERR_BSP_NOT_LOADED);
  EXPECT_EQ(BioAPI_BSPUnload(uuid.get(), IgnoreEvent, &context), BioAPI_OK);
  EXPECT_TRUE(Loaded(uuid));
  EXPECT_EQ(BioAPI_BSPUnload(uuid.get(), IgnoreEvent, &context), BioAPI_OK);
  EXPECT_FALSE(Loaded(uuid));
  EXPECT_EQ(BioAPI_BSPUnload(uuid.get(), IgnoreEvent, &context), BioAPIERR_BSP_NOT_LOADED);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPLoad), 1);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 1);
}

TEST_F(ProviderLoadTest, UnloadAnswersWithTheProvidersCode) {
  const TestUuid uuid(1);
  RegisterFake(uuid);
  ASSERT_EQ(BioAPI_BSPLoad(uuid.get(), nullptr, nullptr), BioAPI_OK);
  const BioAPI_HANDLE handle = Attach(uuid);
  // Set after the load and attach have succeeded, so that the unload alone meets the failure.
  fake().SetResult(FakeEntry::kBSPUnload, 0x01000101);
  EXPECT_EQ(BioAPI_BSPUnload(uuid.get(), nullptr, nullptr), 0x01000101u);
  EXPECT_FALSE(Loaded(uuid)) << "gone whatever the provider answered";
  EXPECT_EQ(fake().LastHandle(FakeEntry::kBSPDetach), handle) << "its attachment was detached first";
  // The old handle is refused even though the provider reported an error, so callers cannot go on
  // using it.
  EXPECT_EQ(BioAPI_Cancel(handle), BioAPIERR_INVALID_BSP_HANDLE);
}

// The prepare function registers the provider, or leaves it unregistered, before the load is
// tried.
struct LoadFailure {
  const char* name;
  std::function<void(const TestUuid&)> prepare;
  BioAPI_RETURN expected;
};

TEST_F(ProviderLoadTest, LoadFailures) {
  const std::vector<LoadFailure> cases = {
      {"not registered", [](const TestUuid&) {}, BioAPIERR_INVALID_UUID},
      {"no module at the path",
       [](const TestUuid& uuid) { RegisterProvider(uuid, "/nonexistent/NoSuchProvider.dll"); },
       BioAPIERR_BSP_LOAD_FAIL},
      {"module without BioSPI_BSPLoad", [](const TestUuid& uuid) { RegisterProvider(uuid, TORVEN_TEST_MODULE); },
       BioAPIERR_INTERNAL_ERROR},
      {"the provider refuses",
       [](const TestUuid& uuid) {
         RegisterFake(uuid);
         // A code returned by the provider reaches the application unchanged, unlike failures
         // found by the framework.
         FakeControl(FakeVariant::kFull).SetResult(FakeEntry::kBSPLoad, 0x01000101);
       },
       0x01000101},
  };
  std::uint16_t number = 100;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh UUID for each case keeps the registration of one case from affecting the next.
    const TestUuid uuid(number++);
    test.prepare(uuid);
    EXPECT_EQ(BioAPI_BSPLoad(uuid.get(), nullptr, nullptr), test.expected);
    EXPECT_FALSE(Loaded(uuid));
  }
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 0) << "a failed load is not unloaded";
}

// A null pointer and a UUID of zeros are different errors: the first is a bad argument, the second
// a provider that cannot be found.
TEST_F(ProviderLoadTest, ArgumentChecks) {
  const BioAPI_UUID nil{};
  EXPECT_EQ(BioAPI_BSPLoad(nullptr, nullptr, nullptr), BioAPIERR_INVALID_INPUT_POINTER);
  EXPECT_EQ(BioAPI_BSPLoad(&nil, nullptr, nullptr), BioAPIERR_INVALID_UUID);
  EXPECT_EQ(BioAPI_BSPUnload(nullptr, nullptr, nullptr), BioAPIERR_INVALID_INPUT_POINTER);
  EXPECT_EQ(BioAPI_BSPUnload(&nil, nullptr, nullptr), BioAPIERR_INVALID_UUID);
}

// Numbers go up by 0x800000: first gets 0, second 0x800000. Unloading first does not free 0 for
// immediate use, so third gets 0x1000000 and first, loaded again, 0x1800000.
TEST_F(ProviderLoadTest, ModuleNumbersFollowTheTail) {
  const TestUuid first(1), second(2), third(3);
  for (const auto* uuid : {&first, &second, &third}) RegisterFake(*uuid);
  ASSERT_EQ(BioAPI_BSPLoad(first.get(), nullptr, nullptr), BioAPI_OK);
  ASSERT_EQ(BioAPI_BSPLoad(second.get(), nullptr, nullptr), BioAPI_OK);
  // Below 0x20000 both the module number and bits 17-22 are zero.
  EXPECT_LT(Attach(first), 0x20000u);
  EXPECT_EQ(Attach(second) & 0xFF800000u, 0x800000u);
  ASSERT_EQ(BioAPI_BSPUnload(first.get(), nullptr, nullptr), BioAPI_OK);
  ASSERT_EQ(BioAPI_BSPLoad(third.get(), nullptr, nullptr), BioAPI_OK);
  EXPECT_EQ(Attach(third) & 0xFF800000u, 0x1000000u) << "0 is reused only once the top number is taken";
  ASSERT_EQ(BioAPI_BSPLoad(first.get(), nullptr, nullptr), BioAPI_OK);
  EXPECT_EQ(Attach(first) & 0xFF800000u, 0x1800000u);
}

TEST_F(ProviderLoadTest, The513thProviderIsRefusedUntilANumberIsFree) {
  // Only the Path matters here; written directly, it is much quicker than 513 installs.
  for (std::uint16_t n = 1; n <= 513; ++n) {
    auto key = Key::Create(Hive::kLocalMachine, "Software\\NORTAVI\\BioAPI\\BSP\\" + bioapi::UuidToText(TestUuid(n).bytes),
                           Access::kAll);
    ASSERT_TRUE(key.ok());
    // The keys share one module path, so a single fake file stands behind all the providers and
    // just the UUIDs differ.
    ASSERT_TRUE(key->SetString("Path", FakeModulePath(FakeVariant::kFull)).ok());
  }
  // Takes the numbers 0 to 511 in order, which leaves none for provider 513.
  for (std::uint16_t n = 1; n <= 512; ++n) ASSERT_EQ(BioAPI_BSPLoad(TestUuid(n).get(), nullptr, nullptr), BioAPI_OK);
  EXPECT_EQ(BioAPI_BSPLoad(TestUuid(513).get(), nullptr, nullptr), BioAPIERR_INVALID_UUID);
  ASSERT_EQ(BioAPI_BSPUnload(TestUuid(200).get(), nullptr, nullptr), BioAPI_OK);
  ASSERT_EQ(BioAPI_BSPLoad(TestUuid(513).get(), nullptr, nullptr), BioAPI_OK);
  // Provider n was given number n - 1, so unloading provider 200 frees 199. The top number is
  // still taken, which is when a gap gets reused.
  EXPECT_EQ(Attach(TestUuid(513)) & 0xFF800000u, 199u * 0x800000u) << "the freed number";
}

TEST_F(ProviderLoadTest, AProviderWithoutAttachLoadsButCannotBeAttached) {
  const TestUuid uuid(1);
  RegisterFake(uuid, FakeVariant::kNoAttach);
  ASSERT_EQ(BioAPI_BSPLoad(uuid.get(), nullptr, nullptr), BioAPI_OK);
  // A nonzero start value shows that the failed attach clears the handle.
  BioAPI_HANDLE handle = 0xDEAD;
  EXPECT_EQ(BioAPI_BSPAttach(uuid.get(), BioAPI_VERSION_2_0, nullptr, 0, &handle), BioAPIERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(FakeControl(FakeVariant::kNoAttach).Calls(FakeEntry::kBSPDetach), 0);
}

TEST_F(ProviderLoadTest, UnitsReportedWhileLoadingAreRecorded) {
  const TestUuid uuid(1);
  RegisterFake(uuid);
  // Must be set before the load, because the fake reports the unit from within its load entry.
  fake().SetUnitsInsertedAtLoad({0x1234});
  ASSERT_EQ(BioAPI_BSPLoad(uuid.get(), nullptr, nullptr), BioAPI_OK);
  // The attach names the unit that was reported during the load; its success shows that the
  // framework kept it.
  const BioAPI_UNIT_LIST_ELEMENT units[] = {{BioAPI_CATEGORY_SENSOR, 0x1234}};
  BioAPI_HANDLE handle = 0;
  EXPECT_EQ(BioAPI_BSPAttach(uuid.get(), BioAPI_VERSION_2_0, units, 1, &handle), BioAPI_OK);
}

TEST_F(ProviderLoadTest, TheProviderGetsTheFrameworksMemoryAndBfpHandlers) {
  const TestUuid uuid(1);
  RegisterFake(uuid);
  ASSERT_EQ(BioAPI_BSPLoad(uuid.get(), nullptr, nullptr), BioAPI_OK);
  BioAPI_FRAMEWORK_SCHEMA info{};
  ASSERT_EQ(BioAPI_GetFrameworkInfo(&info), BioAPI_OK);
  // Path was allocated by the framework, and the provider's handler must be able to free it just
  // as BioAPI_Free would.
  EXPECT_EQ(fake().FrameworkFree()(info.Path), BioAPI_OK) << "frees framework memory";
  BioAPI_BFP_SCHEMA* bfps = nullptr;
  // Starts at 1 so that the zero checked below proves the failing call cleared it.
  std::uint32_t count = 1;
  EXPECT_EQ(fake().FrameworkBfpEnumeration()(&bfps, &count), BioAPIERR_INTERNAL_ERROR) << "no BFP key yet";
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace torven::testing
