/*
 * Runs the device adapter against the framework linked into the test, with a fake provider behind
 * it that records calls and plays scripted answers. SetUp registers the fake under the x64 BSP and
 * StartAfresh then builds the state of one test: framework terminated, fake reset and given one
 * sensor, new adapter opened. The adapter reaches the framework through a function table, and
 * enrolments go through a lambda that reads dialog_ when it runs, so tests can change the script
 * after the adapter exists. TearDown drops the adapter before it counts what was not given back.
 */
#include "tests/modalhub/adapter/q410_device_adapter_fixture.h"

#include <cstring>

#include "bioapi/bioapi.h"
#include "bioapi/uuid_text.h"
#include "common/evaluation/evaluation_code.h"
#include "modalhub/ModalHub/credential/byte_array.h"
#include "modalhub/ModalHub/values/value_property.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "tests/modalhub/device_adapter_double.h"

namespace torven::vein::testing {
namespace {

using torven::testing::FakeVariant;

// Filled by position, so the entries must stay in the order of the fields of BioApiFunctions.
const BioApiFunctions kLinkedFramework{
    &BioAPI_Init,          &BioAPI_Terminate,        &BioAPI_EnumBSPs,  &BioAPI_BSPLoad,
    &BioAPI_BSPUnload,     &BioAPI_BSPAttach,        &BioAPI_BSPDetach, &BioAPI_QueryUnits,
    &BioAPI_ControlUnit,   &BioAPI_SetGUICallbacks,  &BioAPI_Capture,   &BioAPI_Process,
    &BioAPI_Enroll,        &BioAPI_GetBIRFromHandle, &BioAPI_FreeBIRHandle, &BioAPI_VerifyMatch,
    &BioAPI_IdentifyMatch, &BioAPI_Cancel,           &BioAPI_Free};

platform::Result<const BioApiFunctions*> BindLinkedFramework() { return &kLinkedFramework; }

constexpr BioAPI_UNIT_ID kSensorUnit = 1;

}  // namespace

// The raw pointer in *sink holds no reference: it is valid only while the returned pointer, or
// another holder, keeps the sink alive.
com::ComPtr<modalhub::IMHubDeviceAdapterEvent> MakeSink(ProgressSink** sink) {
  com::ComPtr<modalhub::IMHubDeviceAdapterEvent> made;
  EXPECT_EQ(com::ComObject<ProgressSink>::Create(&made), com::S_OK);
  *sink = static_cast<ProgressSink*>(made.get());
  return made;
}

FakeBspControl& Q410DeviceAdapterTest::fake() { return torven::testing::FakeControl(FakeVariant::kFull); }

void Q410DeviceAdapterTest::SetUp() {
  ModalHubServersTest::SetUp();
  torven::testing::RegisterProvider(kVeinBspX64Uuid, torven::testing::FakeModulePath(FakeVariant::kFull));
  StartAfresh();
}

void Q410DeviceAdapterTest::StartAfresh() {
  adapter_.Reset();
  // Initialisations of the framework are counted, so Terminate is repeated until it reports that
  // none is left.
  while (BioAPI_Terminate() == BioAPI_OK) {
  }
  dialog_ = {};
  fake().Reset();
  BioAPI_UNIT_SCHEMA sensor{};
  sensor.UnitId = kSensorUnit;
  sensor.UnitCategory = 8;
  fake().SetUnits({{sensor, {}}});
  // The sensor counts as plugged in as soon as the provider is loaded, so Open finds a unit
  // without waiting.
  fake().SetUnitsInsertedAtLoad({kSensorUnit});
  fake().SetBirData({0xB1, 0xB2, 0xB3}, {0x5E});
  MakeAdapter();
  ASSERT_EQ(adapter_->Open(), com::S_OK);
}

void Q410DeviceAdapterTest::TearDown() {
  adapter_.Reset();
  raw_ = nullptr;
  // Counted only after the adapter is gone, so that whatever it frees on destruction is included,
  // and before the framework is terminated.
  EXPECT_EQ(fake().LiveBirs(), 0u) << "BIR handles left live";
  EXPECT_EQ(fake().Outstanding(), 0u) << "provider blocks not given back";
  while (BioAPI_Terminate() == BioAPI_OK) {
  }
  ModalHubServersTest::TearDown();
}

void Q410DeviceAdapterTest::MakeAdapter(bool capture_dialog) {
  auto dialog = [this](const BioApiFunctions& api, const EnrolmentRequest& request, bool capture_image,
                       BioAPI_RETURN& result) {
    dialog_.runs.push_back({request, capture_image});
    // An answer other than S_OK ends the dialog before the framework is called, leaving `result`
    // untouched; the run has already been noted, so a declined dialog still counts as one.
    if (dialog_.answer != com::S_OK) return dialog_.answer;
    // raw_ is read when an enrolment runs, not when the lambda is made, which is why it can be set
    // after the adapter is created below.
    for (const auto& [done, total] : dialog_.progress) raw_->ReportProgress(done, total);
    result = RunEnrolment(api, request);
    return com::S_OK;
  };
  adapter_.Reset();
  ASSERT_EQ(com::ComObject<CQ410DeviceAdapter>::Create(&adapter_, &BindLinkedFramework,
                                                       capture_dialog ? EnrollmentDialog{} : dialog),
            com::S_OK);
  raw_ = static_cast<CQ410DeviceAdapter*>(adapter_.get());
}

void Q410DeviceAdapterTest::OpenOn(const BioAPI_UUID& bsp) {
  torven::testing::RegisterProvider(bsp, torven::testing::FakeModulePath(FakeVariant::kFull));
  // The text of a GUID is plain ASCII, so widening it character by character is enough.
  const std::string text = bioapi::GuidStructText(bsp);
  ASSERT_EQ(adapter_->Initialize(com::Bstr(std::u16string(text.begin(), text.end())).get()), com::S_OK);
  ASSERT_EQ(adapter_->Open(), com::S_OK);
}

com::ComPtr<IMHubDispatchCollection> Q410DeviceAdapterTest::Errors() {
  com::ComPtr<IMHubDispatchCollection> errors;
  EXPECT_EQ(adapter_->get_Errors(errors.Receive()), com::S_OK);
  return errors;
}

std::vector<com::LONG> Q410DeviceAdapterTest::ErrorNumbers() { return torven::testing::ErrorNumbers(Errors().get()); }

std::u16string Q410DeviceAdapterTest::ErrorText(com::LONG index, com::HRESULT (modalhub::IMHubError::*read)(com::BSTR*)) {
  com::Variant item;
  EXPECT_EQ(Errors()->get_Item(index, item.Receive()), com::S_OK);
  com::ComPtr<modalhub::IMHubError> error;
  EXPECT_EQ(item->pdispVal->QueryInterface(modalhub::IMHubError::kIid, error.ReceiveVoid()), com::S_OK);
  com::Bstr text;
  EXPECT_EQ((error.get()->*read)(text.Receive()), com::S_OK);
  return std::u16string(text.view());
}

// Taken by value because the BIR needs a writable pointer; the bytes stay alive until the record
// has been written into the Body.
com::ComPtr<IMHubCredential> Q410DeviceAdapterTest::CredentialWith(std::vector<uint8_t> data) {
  BioAPI_BIR bir{};
  bir.Header.HeaderVersion = 0x20;
  bir.BiometricData = {static_cast<uint32_t>(data.size()), data.data()};
  std::unique_ptr<MHub::BirHolder> record;
  EXPECT_EQ(MHub::BirHolder::Copy(bir, &record), com::S_OK);
  com::Variant body;
  EXPECT_EQ(MHub::WriteByteArray([&](com::IStream* stream) { return record->WriteSerializedBir(stream); }, body.get()),
            com::S_OK);
  com::ComPtr<IMHubCredential> credential;
  EXPECT_EQ(MHub::CreateByClsid(modalhub::CLSID_MHubFingerTemplate, &credential), com::S_OK);
  EXPECT_EQ(credential->put_Body(*body.get()), com::S_OK);
  return credential;
}

}  // namespace torven::vein::testing
