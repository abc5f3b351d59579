// The device adapter on the real stack: NvBioAPI.dll loading NvVeinSP64.dll
// as registered by the installer, a simulated K-7 behind the sensor driver.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "modalhub/VeinModality/adapter/device_adapter_core.h"
#include "setup/trvinstall/provider_registration.h"
#include "sim/finger/finger_placement.h"
#include "tests/modalhub/adapter/device_adapter_test_support.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace torven::vein::testing {
namespace {

// The built framework, loaded afresh for each test (its security wrapper
// reads the test's host settings when it loads).
std::unique_ptr<platform::Module> framework;
BioApiFunctions framework_calls;

platform::Result<const BioApiFunctions*> BindBuiltFramework() {
  if (!framework || !BindBioApi(*framework, framework_calls)) {
    return platform::Result<const BioApiFunctions*>::Error(platform::kErrorModNotFound);
  }
  return &framework_calls;
}

class DeviceAdapterRoadTest : public torven::testing::ProviderModuleTest {
 protected:
  DeviceAdapterRoadTest() : ProviderModuleTest({.module = NV_VEIN_SP64_MODULE}), sensor_(Plug()) {
    const auto registered = platform::tools::RegisterProvider({NV_VEIN_SP64_MODULE, NV_BIOAPI_MODULE});
    EXPECT_TRUE(registered.ok) << registered.failed_step;
    framework = std::move(platform::Module::Load(NV_BIOAPI_MODULE).value());
  }
  ~DeviceAdapterRoadTest() override {
    first_.reset();
    second_.reset();
    framework.reset();
  }

  const torven::testing::PluggedSensor sensor_;
  RecordingErrors errors_;
  std::unique_ptr<DeviceAdapterCore> first_ = std::make_unique<DeviceAdapterCore>(&BindBuiltFramework, errors_);
  std::unique_ptr<DeviceAdapterCore> second_ = std::make_unique<DeviceAdapterCore>(&BindBuiltFramework, errors_);
};

TEST_F(DeviceAdapterRoadTest, TwoAdaptersInOneProcessBothFindTheSensor) {
  EXPECT_EQ(first_->Open(), com::S_OK) << "the insert event of the provider's first load";
  EXPECT_EQ(second_->Open(), com::S_OK) << "no second insert event: the unit query finds the sensor";
  EXPECT_EQ(second_->Close(), com::S_OK);
  EXPECT_EQ(first_->Close(), com::S_OK);
  EXPECT_TRUE(errors_.entries.empty());
}

TEST_F(DeviceAdapterRoadTest, TheWaitReturnsOnceAFingerIsLaid) {
  ASSERT_EQ(first_->Open(), com::S_OK);
  ASSERT_TRUE(sim::PlaceFinger(sensor_.instance_id, 0x5EED0017).ok());
  EXPECT_EQ(first_->WaitForDetectFinger(3000), com::S_OK);
  EXPECT_TRUE(errors_.entries.empty());
  EXPECT_EQ(first_->OnComplete(com::S_OK), com::S_OK);
}

TEST_F(DeviceAdapterRoadTest, WithoutAFingerTheWaitTimesOut) {
  ASSERT_EQ(first_->Open(), com::S_OK);
  // The provider's frames wait for the clock: move it while the wait runs.
  std::atomic<bool> waited{false};
  std::thread time_passes([&] {
    while (!waited) {
      clock_.Advance(100);
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(first_->WaitForDetectFinger(3000), com::E_FAIL);
  waited = true;
  time_passes.join();
  ASSERT_EQ(errors_.entries.size(), 1u);
  EXPECT_EQ(errors_.entries[0].number & 0xFFFF, 0x10E);
}

}  // namespace
}  // namespace torven::vein::testing
