// Shared fixture of the framework suites: a fresh machine root whose
// machine hive this process may write, the fake providers loaded (so the
// tests reach their control panels), helpers that register fakes through
// the installation utility as an installer would, and a framework that is
// fully terminated after every test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bioapi/bioapi.h"
#include "platform/module_loader.h"
#include "tests/bioframework/fake_provider/fake_provider_control.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

enum class FakeVariant { kFull, kNoAttach, kNoFree, kLifecycleOnly };

// The module file of a fake variant.
std::string FakeModulePath(FakeVariant variant);

// The control panel of a fake variant (the module stays loaded for the
// whole test program).
FakeBspControl& FakeControl(FakeVariant variant);

// A UUID whose last two bytes hold `number` (never the nil UUID).
struct TestUuid {
  BioAPI_UUID bytes;
  explicit TestUuid(std::uint16_t number);
  const BioAPI_UUID* get() const { return &bytes; }
};

// Registers `path` for `uuid` through BioAPI_Util_InstallBSP, as an installer would.
void RegisterProvider(const BioAPI_UUID& uuid, const std::string& path);
inline void RegisterProvider(const TestUuid& uuid, const std::string& path) { RegisterProvider(uuid.bytes, path); }
inline void RegisterFake(const TestUuid& uuid, FakeVariant variant = FakeVariant::kFull) {
  RegisterProvider(uuid, FakeModulePath(variant));
}

// Runs `work` on its own thread and fails the test (ending the program, as
// the thread may be stuck) when it does not finish within `limit` of real
// time: the framework's waits have no time-outs, so a deadlock would hang
// the suite instead.
void FinishesWithin(std::chrono::seconds limit, const std::function<void()>& work);

class FrameworkTest : public MachineRootTest {
 protected:
  FrameworkTest();
  ~FrameworkTest() override;

  // Init, register and load the full fake under `uuid`; the fake's control.
  FakeBspControl& LoadFake(const TestUuid& uuid);
  // ... and attach it with no unit list; the handle.
  BioAPI_HANDLE AttachFake(const TestUuid& uuid);

  FakeBspControl& fake() { return FakeControl(FakeVariant::kFull); }
};

}  // namespace torven::testing
