/*
 * Prepares the process for each framework test, cleans up after it, and offers the steps that
 * tests build on. Fake provider modules are loaded on first use into one static table and stay
 * there. The constructor resets all the fakes, which also fills that table before a test starts
 * threads. Attaching builds on loading, which runs init, registration and load in that order, and
 * the destructor terminates the framework until it refuses.
 */
#include "tests/bioframework/framework_fixture.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "platform/registry.h"

namespace torven::testing {
namespace {

const char* FileOf(FakeVariant variant) {
  switch (variant) {
    case FakeVariant::kFull:
      return "FakeBSP.dll";
    case FakeVariant::kNoAttach:
      return "FakeBSPNoAttach.dll";
    case FakeVariant::kNoFree:
      return "FakeBSPNoFree.dll";
    case FakeVariant::kLifecycleOnly:
      return "FakeBSPLifecycleOnly.dll";
  }
  return "";
}

}  // namespace

std::string FakeModulePath(FakeVariant variant) { return std::string(FAKE_BSP_DIR) + "/" + FileOf(variant); }

FakeBspControl& FakeControl(FakeVariant variant) {
  // Indexed by the enumerator's value, so a further variant needs a further slot.
  static std::array<std::unique_ptr<platform::Module>, 4> modules;
  auto& module = modules[static_cast<std::size_t>(variant)];
  if (!module) {
    auto loaded = platform::Module::Load(FakeModulePath(variant));
    if (!loaded) {
      std::fprintf(stderr, "cannot load %s\n", FakeModulePath(variant).c_str());
      std::abort();
    }
    module = std::move(loaded.value());
  }
  auto control = reinterpret_cast<FakeBsp_Control_t>(module->Resolve("FakeBsp_Control"));
  return *control();
}

TestUuid::TestUuid(std::uint16_t number) : bytes{0x5e, 0x57, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 0} {
  // For number 258 (0x0102) byte 14 becomes 1 and byte 15 becomes 2.
  bytes[14] = static_cast<std::uint8_t>(number >> 8);
  bytes[15] = static_cast<std::uint8_t>(number & 0xFF);
}

void FinishesWithin(std::chrono::seconds limit, const std::function<void()>& work) {
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(limit) == std::future_status::timeout) {
    std::fprintf(stderr, "no progress within %lld s: the framework is stuck\n",
                 static_cast<long long>(limit.count()));
    // Returning is no option: the destructor of a future from std::async waits for its thread, so
    // the program would hang here after all.
    std::_Exit(1);
  }
  done.get();
}

FrameworkTest::FrameworkTest() {
  platform::registry::SetMachineWriteAllowedForTesting(true);
  for (auto variant : {FakeVariant::kFull, FakeVariant::kNoAttach, FakeVariant::kNoFree, FakeVariant::kLifecycleOnly}) {
    FakeControl(variant).Reset();
  }
}

FrameworkTest::~FrameworkTest() {
  // A test may have called Init more than once, so a single Terminate may not be enough.
  while (BioAPI_Terminate() == BioAPI_OK) {
  }
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
}

void RegisterProvider(const BioAPI_UUID& uuid, const std::string& path) {
  BioAPI_BSP_SCHEMA schema{};
  std::memcpy(schema.BSPUuid, uuid, sizeof schema.BSPUuid);
  std::strcpy(schema.BSPDescription, "fake provider");
  // The schema borrows the string's storage, so the path must outlive the install call.
  schema.Path = reinterpret_cast<std::uint8_t*>(const_cast<char*>(path.c_str()));
  schema.SpecVersion = BioAPI_VERSION_2_0;
  BioAPI_INSTALL_ERROR error{};
  ASSERT_EQ(BioAPI_Util_InstallBSP(BioAPI_INSTALL_ACTION_INSTALL, &error, &schema), BioAPI_OK);
}

FakeBspControl& FrameworkTest::LoadFake(const TestUuid& uuid) {
  // EXPECT rather than ASSERT, as the fatal form returns without a value and does not compile in a
  // function that returns one.
  EXPECT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  RegisterFake(uuid);
  EXPECT_EQ(BioAPI_BSPLoad(uuid.get(), nullptr, nullptr), BioAPI_OK);
  return fake();
}

BioAPI_HANDLE FrameworkTest::AttachFake(const TestUuid& uuid) {
  LoadFake(uuid);
  BioAPI_HANDLE handle = 0;
  EXPECT_EQ(BioAPI_BSPAttach(uuid.get(), BioAPI_VERSION_2_0, nullptr, 0, &handle), BioAPI_OK);
  return handle;
}

}  // namespace torven::testing
