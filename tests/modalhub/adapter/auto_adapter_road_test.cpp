// The automatic device adapter on the real stack, made through COM from
// VeinModality.dll: its probe runs the whole framework start and stop of
// the finger-vein device adapter against NvBioAPI.dll in the machine's
// modules folder, NvVeinSP64.dll as registered by the installer, and a
// simulated K-7 behind the sensor driver, or none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/creation.h"
#include "platform/module_loader.h"
#include "tests/modalhub/adapter/finger_logon_stack.h"
#include "tests/modalhub/device_adapter_double.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace torven::vein::testing {
namespace {

using com::ComPtr;
using com::S_OK;
using modalhub::IMHubDeviceAdapter;

class AutoAdapterRoadTest : public torven::testing::ProviderModuleTest {
 protected:
  AutoAdapterRoadTest()
      : ProviderModuleTest({.module = NV_VEIN_SP64_MODULE}),
        servers_(InstallFingerVeinStack({"ModalHub.dll", "VeinModality.dll"})) {}

  static ComPtr<IMHubDeviceAdapter> Make(const char16_t* prog_id) {
    ComPtr<IMHubDeviceAdapter> adapter;
    EXPECT_EQ(com::CreateInstanceByProgId(prog_id, com::CLSCTX_ALL, IMHubDeviceAdapter::kIid, adapter.ReceiveVoid()),
              S_OK);
    return adapter;
  }

  static std::vector<com::LONG> ErrorNumbers(IMHubDeviceAdapter* adapter) {
    ComPtr<modalhub::IMHubDispatchCollection> errors;
    if (adapter->get_Errors(errors.Receive()) != S_OK) return {-1};
    return torven::testing::ErrorNumbers(errors.get());
  }

  std::vector<std::unique_ptr<platform::Module>> servers_;
};

TEST_F(AutoAdapterRoadTest, MadeWithTheSensorUnpluggedItStaysEmptyAfterThePlugging) {
  ComPtr<IMHubDeviceAdapter> adapter = Make(u"ModalHub.AutoTorvenDeviceAdapter");
  ASSERT_NE(adapter.get(), nullptr);
  EXPECT_EQ(adapter->Open(), com::E_NOINTERFACE);
  EXPECT_EQ(ErrorNumbers(adapter.get()), std::vector<com::LONG>{61441});
  const auto sensor = Plug();
  EXPECT_EQ(adapter->Open(), com::E_NOINTERFACE);
  EXPECT_EQ(ErrorNumbers(adapter.get()), std::vector<com::LONG>{61441});
  // A new one finds the sensor.
  ComPtr<IMHubDeviceAdapter> fresh = Make(u"ModalHub.AutoTorvenDeviceAdapter");
  EXPECT_EQ(fresh->Open(), S_OK);
  EXPECT_EQ(fresh->Close(), S_OK);
}

TEST_F(AutoAdapterRoadTest, MadeWhileAnotherAdapterHoldsTheProviderItStillForwards) {
  const auto sensor = Plug();
  ComPtr<IMHubDeviceAdapter> holder = Make(u"ModalHub.Q410DeviceAdapter");
  ASSERT_EQ(holder->Open(), S_OK);
  ComPtr<IMHubDeviceAdapter> adapter = Make(u"ModalHub.AutoTorvenDeviceAdapter");
  EXPECT_EQ(adapter->Open(), S_OK);
  EXPECT_TRUE(ErrorNumbers(adapter.get()).empty());
  EXPECT_EQ(adapter->Close(), S_OK);
  EXPECT_EQ(holder->Close(), S_OK);
}

}  // namespace
}  // namespace torven::vein::testing
