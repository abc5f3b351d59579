// The device adapter on the real stack: NvBioAPI.dll loading NvVeinSP64.dll
// as registered by the installer, a simulated K-7 behind the sensor driver;
// the COM object also with ModalHub's credentials, enrolling through the
// capture dialog, or, where many fingers are enrolled, making the framework
// call as the dialog's worker does with a person at the sensor who lays the
// finger afresh for each capture.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "modalhub/VeinModality/adapter/device_adapter_core.h"
#include "modalhub/VeinModality/adapter/q410_device_adapter.h"
#include "platform/com/creation.h"
#include "platform/com/variant.h"
#include "platform/ui/ui_driver.h"
#include "setup/trvinstall/provider_registration.h"
#include "sim/finger/finger_placement.h"
#include "tests/modalhub/adapter/device_adapter_test_support.h"
#include "tests/modalhub/adapter/enrolment_person.h"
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

using com::S_OK;
using torven::testing::PersonAtSensor;

constexpr com::LONG kMatchLevelThree = 2072;

class Q410RoadTest : public DeviceAdapterRoadTest {
 protected:
  Q410RoadTest() {
    RegisterModalHub();
    person_.sensor = sensor_.instance_id;
    auto dialog = [this](const BioApiFunctions& api, const EnrolmentRequest& request, bool, BioAPI_RETURN& result) {
      result = api.SetGUICallbacks(request.bsp, &PersonAtSensor::Stream, nullptr, &PersonAtSensor::State, &person_);
      if (result == 0) result = RunEnrolment(api, request);
      return S_OK;
    };
    EXPECT_EQ(com::ComObject<CQ410DeviceAdapter>::Create(&adapter_, &BindBuiltFramework, dialog), S_OK);
  }
  ~Q410RoadTest() override {
    adapter_.Reset();
    modalhub_.reset();
  }

  // ModalHub's classes registered in the test's machine root.
  void RegisterModalHub() {
    modalhub_ = std::move(platform::Module::Load(std::string(TORVEN_MODULE_DIR) + "/ModalHub.dll").value());
    auto entry = reinterpret_cast<com::DllRegisterServerFunction>(modalhub_->Resolve("DllRegisterServer"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry(), S_OK);
  }

  // `finger` enrolled (purpose 3), or captured for verification (1) or identification (2).
  com::ComPtr<IMHubCredential> Take(std::uint64_t finger, com::LONG purpose) {
    person_.Offer(finger);
    com::ComPtr<IMHubCredential> credential;
    EXPECT_EQ(adapter_->GetCredential(purpose, credential.Receive()), S_OK) << std::hex << finger;
    return credential;
  }

  PersonAtSensor person_;
  std::unique_ptr<platform::Module> modalhub_;
  com::ComPtr<modalhub::IQ410DeviceAdapter> adapter_;
};

// Enrolment as a person meets it: the capture dialog and its prompts; the
// dialog leaves neutral callbacks behind, so the later captures simply take
// the finger on the sensor.
TEST_F(Q410RoadTest, EnrolledThroughTheDialogsAFingerMatchesItsFreshCaptureAndNoOther) {
  adapter_.Reset();
  ASSERT_EQ(com::ComObject<CQ410DeviceAdapter>::Create(&adapter_, &BindBuiltFramework), S_OK);
  ASSERT_EQ(adapter_->Open(), S_OK);
  ASSERT_TRUE(sim::LiftFinger(sensor_.instance_id).ok());
  EnrolmentPerson person;
  person.sensor = sensor_.instance_id;
  person.finger = 0xA11CE;
  auto answered = std::async(std::launch::async, [&person] { return PlayEnrolment(person); });
  com::ComPtr<IMHubCredential> enrolled;
  platform::ui::DialogThread caller(
      [&] { return static_cast<platform::ui::LResult>(adapter_->GetCredential(3, enrolled.Receive())); });
  ASSERT_EQ(static_cast<com::HRESULT>(caller.Result()), S_OK);
  EXPECT_EQ(answered.get().size(), 3u);

  const struct {
    std::uint64_t finger;
    com::VARIANT_BOOL expected;
  } cases[] = {{0xA11CE, com::VARIANT_TRUE}, {0xB0B, com::VARIANT_FALSE}};
  for (const auto& c : cases) {
    ASSERT_TRUE(sim::LiftFinger(sensor_.instance_id).ok());
    ASSERT_TRUE(sim::PlaceFinger(sensor_.instance_id, c.finger).ok());
    com::ComPtr<IMHubCredential> fresh;
    ASSERT_EQ(adapter_->GetCredential(1, fresh.Receive()), S_OK);
    com::VARIANT_BOOL matched = 1;
    EXPECT_EQ(adapter_->VerifyMatch(fresh.get(), enrolled.get(), kMatchLevelThree, &matched), S_OK);
    EXPECT_EQ(matched, c.expected) << std::hex << c.finger;
  }
}

TEST_F(Q410RoadTest, IdentificationPicksTheRightOneOfThree) {
  ASSERT_EQ(adapter_->Open(), S_OK);
  com::ComPtr<IMHubDispatchCollection> population;
  ASSERT_EQ(com::CoCreateInstance(modalhub::CLSID_MHubDispatchCollection, nullptr, com::CLSCTX_ALL,
                                  IMHubDispatchCollection::kIid, population.ReceiveVoid()),
            S_OK);
  std::vector<com::ComPtr<IMHubCredential>> members;
  for (std::uint64_t finger : {0xB0B, 0xA11CE, 0xD0D0}) {
    members.push_back(Take(finger, 3));
    ASSERT_EQ(population->AddItem(members.back().get()), S_OK);
  }
  const auto probe = Take(0xA11CE, 2);
  com::ComPtr<IMHubDispatchCollection> found;
  ASSERT_EQ(adapter_->IdentifyMatch(probe.get(), population.get(), 1, 1, found.Receive()), S_OK);
  com::LONG count = 0;
  found->get_Count(&count);
  ASSERT_EQ(count, 1);
  com::Variant item;
  found->get_Item(1, item.Receive());
  EXPECT_EQ(item->pdispVal, static_cast<com::IDispatch*>(members[1].get()));
}

}  // namespace
}  // namespace torven::vein::testing
