// The automatic device adapter over the scripted adapter double in the
// finger-vein device adapter's place: forwarding when a sensor unit was
// reported at creation, an empty shell for good when none was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings/setting.h"
#include "include/modalhub/modalhub_ids.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/creation.h"
#include "platform/com/registration.h"
#include "platform/com/variant.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/modalhub/device_adapter_double.h"
#include "tests/modalhub/modality_provider/component_doubles.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven {
namespace {

using com::Bstr;
using com::ComPtr;
using com::HRESULT;
using com::S_FALSE;
using com::S_OK;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubDispatchCollection;
using testing::AuthenticationProviderDouble;
using testing::DeviceAdapterDouble;

constexpr com::LONG kNoDevice = 61441;

class AutoTorvenDeviceAdapterTest : public testing::ModalHubServersTest {
 protected:
  void SetUp() override {
    testing::ModalHubServersTest::SetUp();
    ASSERT_EQ(testing::RegisterComponentDoubles(TORVEN_MODALITY_COMPONENT_DOUBLES), S_OK);
    auto module = platform::Module::Load(TORVEN_MODALITY_COMPONENT_DOUBLES);
    ASSERT_TRUE(module.ok());
    module_ = std::move(*module);
    ScriptProbe(S_OK);
  }
  void TearDown() override {
    ScriptProbe(S_OK);
    module_.reset();
    testing::ModalHubServersTest::TearDown();
  }

  // The finger-vein device adapter's class served by the adapter double.
  void StandInForTheFingerVeinAdapter() {
    ASSERT_EQ(com::RegisterClass({modalhub::CLSID_Q410DeviceAdapter, u"ModalHub.Q410DeviceAdapter",
                                  u"adapter double", nullptr, {}},
                                 platform::text::Utf8ToUtf16Lossy(TORVEN_MODALITY_COMPONENT_DOUBLES)),
              S_OK);
  }
  // What adapter doubles made from now on answer to Open.
  void ScriptProbe(HRESULT open_result) {
    auto script = reinterpret_cast<testing::ScriptNewAdapterDoublesFunction>(
        module_->Resolve("ScriptNewAdapterDoubles"));
    ASSERT_NE(script, nullptr);
    script(open_result);
  }
  DeviceAdapterDouble* NewestAdapterDouble() {
    auto newest = reinterpret_cast<testing::NewestComponentDoublesFunction>(
        module_->Resolve("NewestComponentDoubles"));
    DeviceAdapterDouble* adapter = nullptr;
    AuthenticationProviderDouble* auth = nullptr;
    newest(&adapter, &auth);
    return adapter;
  }

  static ComPtr<IMHubDeviceAdapter> MakeAutomatic() {
    ComPtr<IMHubDeviceAdapter> adapter;
    EXPECT_EQ(com::CreateInstanceByProgId(u"ModalHub.AutoTorvenDeviceAdapter", com::CLSCTX_ALL,
                                          IMHubDeviceAdapter::kIid, adapter.ReceiveVoid()),
              S_OK);
    return adapter;
  }

  static std::vector<com::LONG> ErrorNumbers(IMHubDeviceAdapter* adapter) {
    ComPtr<IMHubDispatchCollection> errors;
    if (adapter->get_Errors(errors.Receive()) != S_OK) return {-1};
    return testing::ErrorNumbers(errors.get());
  }

  std::unique_ptr<platform::Module> module_;
};

// No unit reported, or the probe failing to open (as the real finger-vein
// adapter does here, with no framework installed): the object exists,
// answers E_NOINTERFACE and says why, for good.
TEST_F(AutoTorvenDeviceAdapterTest, WithoutASensorUnitItStaysAnEmptyShell) {
  struct Case {
    const char* name;
    bool stand_in;
    HRESULT probe_open;
  };
  // The stand-in, once registered, stays.
  const Case cases[] = {{"finger-vein adapter without framework", false, S_OK},
                        {"no unit reported", true, S_FALSE},
                        {"probe fails to open", true, com::E_FAIL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stand_in) StandInForTheFingerVeinAdapter();
    ScriptProbe(c.probe_open);
    ComPtr<IMHubDeviceAdapter> adapter = MakeAutomatic();
    ASSERT_NE(adapter.get(), nullptr);
    // Plugging the sensor in later changes nothing for this object.
    ScriptProbe(S_OK);
    EXPECT_EQ(adapter->Open(), com::E_NOINTERFACE);
    Bstr uuid(u"{57931AE4-DF67-D544-80E3-64935D21B642}");
    EXPECT_EQ(adapter->Initialize(uuid.get()), com::E_NOINTERFACE);
    EXPECT_EQ(adapter->CancelWaitForDetectFinger(), com::E_NOINTERFACE);
    EXPECT_EQ(ErrorNumbers(adapter.get()), std::vector<com::LONG>{kNoDevice});
    ComPtr<IMHubDispatchCollection> errors;
    ASSERT_EQ(adapter->get_Errors(errors.Receive()), S_OK);
    com::Variant item;
    ASSERT_EQ(errors->get_Item(1, item.Receive()), S_OK);
    ComPtr<modalhub::IMHubError> error;
    ASSERT_EQ(item->pdispVal->QueryInterface(modalhub::IMHubError::kIid, error.ReceiveVoid()), S_OK);
    Bstr description;
    error->get_Description(description.Receive());
    EXPECT_EQ(description.view(), u"使用可能な認証デバイスがありません。");
    EXPECT_EQ(adapter->get_Errors(nullptr), com::E_POINTER);
    ComPtr<com::IConnectionPointContainer> container;
    EXPECT_EQ(adapter->QueryInterface(com::IConnectionPointContainer::kIid, container.ReceiveVoid()),
              com::E_NOINTERFACE);
  }
}

TEST_F(AutoTorvenDeviceAdapterTest, WithASensorUnitItForwardsToTheAggregatedAdapter) {
  StandInForTheFingerVeinAdapter();
  ComPtr<IMHubDeviceAdapter> adapter = MakeAutomatic();
  DeviceAdapterDouble* inner = NewestAdapterDouble();
  ASSERT_NE(inner, nullptr);
  // The probe was opened and closed; the inner adapter is left to the caller.
  EXPECT_EQ(inner->opens, 0);
  inner->open_result = S_FALSE;
  EXPECT_EQ(adapter->Open(), S_FALSE);
  Bstr uuid(u"{57931AE4-DF67-D544-80E3-64935D21B642}");
  EXPECT_EQ(adapter->Initialize(uuid.get()), S_OK);
  EXPECT_EQ(inner->initialized_with, u"{57931AE4-DF67-D544-80E3-64935D21B642}");
  inner->capture_results = {S_FALSE};
  ComPtr<modalhub::IMHubCredential> credential;
  EXPECT_EQ(adapter->GetCredential(2, credential.Receive()), S_FALSE);
  EXPECT_EQ(adapter->OnComplete(2, com::E_ABORT), S_OK);
  EXPECT_EQ(inner->completions, (std::vector<DeviceAdapterDouble::Completion>{{2, com::E_ABORT}}));
  EXPECT_EQ(ErrorNumbers(adapter.get()), std::vector<com::LONG>{testing::kAdapterErrorNumber});

  // Its own version, not the inner adapter's.
  ComPtr<modalhub::IMHubVersion> version;
  ASSERT_EQ(adapter->GetVersion(version.Receive()), S_OK);
  Bstr guid;
  version->get_GUID(guid.Receive());
  EXPECT_EQ(guid.view(), u"{4AF96FF7-E3CD-47F6-AEA4-7210A3448129}");

  // Event sinks connect through it to the inner adapter's point, and the
  // container leads back to the automatic adapter's identity.
  ComPtr<com::IConnectionPointContainer> container;
  ASSERT_EQ(adapter->QueryInterface(com::IConnectionPointContainer::kIid, container.ReceiveVoid()), S_OK);
  ComPtr<com::IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(modalhub::IMHubDeviceAdapterEvent::kIid, point.Receive()), S_OK);
  EXPECT_EQ(point.get(), inner->events());
  ComPtr<com::IUnknown> outer_identity, container_identity;
  adapter->QueryInterface(com::IUnknown::kIid, outer_identity.ReceiveVoid());
  container->QueryInterface(com::IUnknown::kIid, container_identity.ReceiveVoid());
  EXPECT_EQ(outer_identity.get(), container_identity.get());
  ComPtr<modalhub::IQ410DeviceAdapter> q410;
  EXPECT_EQ(adapter->QueryInterface(modalhub::IQ410DeviceAdapter::kIid, q410.ReceiveVoid()), com::E_NOINTERFACE);
}

// The finger-vein modality provider's default adapter: without a sensor
// unit at creation every capturing call stops at opening, with the reason.
TEST_F(AutoTorvenDeviceAdapterTest, TheModalityProviderWithoutSensorStopsAtOpening) {
  StandInForTheFingerVeinAdapter();
  ScriptProbe(S_FALSE);
  auto key = platform::registry::Key::Create(
      platform::registry::Hive::kLocalMachine, MHub::ProviderSetting(u"ModalHub.TorvenModalityProvider").GetKeyPath(),
      platform::registry::Access::kAll);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(key->SetString(u"AUTH_PROV", u"Torven.AuthProviderDouble").ok());
  ASSERT_TRUE(key->SetString(u"DEV_ADP", u"").ok());
  ComPtr<modalhub::IMHubModalityProvider> provider;
  ASSERT_EQ(com::CreateInstanceByProgId(u"ModalHub.TorvenModalityProvider", com::CLSCTX_ALL,
                                        modalhub::IMHubModalityProvider::kIid, provider.ReceiveVoid()),
            S_OK);
  com::Variant result;
  ComPtr<IMHubDispatchCollection> matches;
  EXPECT_EQ(provider->IdentifyAccount(1, 4, result.Receive(), matches.Receive()), com::E_NOINTERFACE);
  ComPtr<IMHubDispatchCollection> errors;
  ASSERT_EQ(provider->get_Errors(errors.Receive()), S_OK);
  EXPECT_EQ(testing::ErrorNumbers(errors.get()), std::vector<com::LONG>{kNoDevice});
}

}  // namespace
}  // namespace torven
