// The COM device adapter's own members: its error list, version, the
// progress event's connection point, late binding and its life cycle.
#include <gtest/gtest.h>

#include "common/evaluation/evaluation_code.h"
#include "common/version_error/mhub_version.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "tests/modalhub/adapter/q410_device_adapter_fixture.h"

namespace torven::vein::testing {
namespace {

using com::E_FAIL;
using com::E_POINTER;
using com::S_FALSE;
using com::S_OK;
using modalhub::IMHubError;

// Both the source of the adapter's own errors and the name in its version are compared with this
// text, so the trailing version number is part of what callers see.
constexpr char16_t kVersionedProgId[] = u"ModalHub.Q410DeviceAdapter.1";

using Q410ErrorListTest = Q410DeviceAdapterTest;

// Covers both ends of an entry's life: three refused calls leave three entries in call order, and
// one successful GetVersion leaves none.
TEST_F(Q410ErrorListTest, EntriesAccumulateUntilGetVersion) {
  com::ComPtr<IMHubCredential> credential;
  // Counts of 0 and 6 are both refused with E_FAIL, while the null out pointer below gives
  // E_POINTER although its count of 1 is accepted elsewhere.
  EXPECT_EQ(adapter_->GetCredential(0, credential.Receive()), E_FAIL);
  EXPECT_EQ(adapter_->GetCredential(6, credential.Receive()), E_FAIL);
  EXPECT_EQ(adapter_->GetCredential(1, nullptr), E_POINTER);
  EXPECT_EQ(fake().Calls(FakeEntry::kCapture), 0) << "nothing reaches the framework";
  EXPECT_EQ(ErrorNumbers(), (std::vector<com::LONG>{E_FAIL, E_FAIL, E_POINTER}));
  EXPECT_EQ(ErrorText(1, &IMHubError::get_Source), kVersionedProgId);

  com::ComPtr<modalhub::IMHubVersion> version;
  // The entries have to be checked before this call, because the list is expected to be empty once
  // it succeeds.
  ASSERT_EQ(adapter_->GetVersion(version.Receive()), S_OK);
  EXPECT_TRUE(ErrorNumbers().empty());
  com::Bstr name, guid;
  // The start values differ from the expected 1 and 0, so a getter that wrote nothing would fail
  // the checks below.
  com::ULONG major = 0, minor = 9;
  version->get_Name(name.Receive());
  version->get_GUID(guid.Receive());
  version->get_Major(&major);
  version->get_Minor(&minor);
  EXPECT_EQ(name.view(), kVersionedProgId);
  EXPECT_EQ(guid.view(), u"{ADA0E471-A7D9-4105-B0DD-0E61B64B877F}");
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
}

TEST_F(Q410ErrorListTest, FrameworkFailuresNameTheBspAsSource) {
  // The scripted framework code and the adapter's result part ways here: the caller gets a plain
  // E_FAIL, and only the error list keeps 0x0100010E.
  fake().SetResult(FakeEntry::kCapture, 0x0100010E);
  com::ComPtr<IMHubCredential> credential;
  EXPECT_EQ(adapter_->GetCredential(1, credential.Receive()), E_FAIL);
  EXPECT_EQ(credential.get(), nullptr);
  EXPECT_EQ(ErrorNumbers(), std::vector<com::LONG>{0x0100010E});
  // The list holds a single entry and it is read at position 1, so positions count from one.
  EXPECT_EQ(ErrorText(1, &IMHubError::get_Source), u"fake provider") << "the registered description";
}

TEST_F(Q410ErrorListTest, PropertiesNeedTheirOutPointers) {
  EXPECT_EQ(adapter_->get_Errors(nullptr), E_POINTER);
  EXPECT_EQ(adapter_->get_EvaluationCode(nullptr), E_POINTER);
  EXPECT_EQ(adapter_->get_NumOfExclusion(nullptr), E_POINTER);
  EXPECT_EQ(adapter_->get_ServerMode(nullptr), E_POINTER);
  // Starting both at 0 makes the defaults visible as real writes, since the expected values are
  // 0xFFFFFFFF and -1.
  com::ULONG code = 0;
  com::LONG exclusions = 0;
  EXPECT_EQ(adapter_->get_EvaluationCode(&code), S_OK);
  EXPECT_EQ(adapter_->get_NumOfExclusion(&exclusions), S_OK);
  EXPECT_EQ(code, 0xFFFFFFFFu) << "nothing evaluated yet";
  EXPECT_EQ(exclusions, -1);
  // A null out pointer to GetCredential is listed as an error, but the four E_POINTER results
  // above leave no entry.
  EXPECT_TRUE(ErrorNumbers().empty());
}

using Q410LifecycleTest = Q410DeviceAdapterTest;

TEST_F(Q410LifecycleTest, TheLastReleaseLetsTheFrameworkGo) {
  // Drops the fixture's reference, which is the last one, so the detach and the unload counted
  // below come from the adapter's own teardown.
  adapter_.Reset();
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPDetach), 1);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 1);
  // A success here would mean that an initialisation was still open for this call to end.
  EXPECT_NE(BioAPI_Terminate(), BioAPI_OK) << "the adapter's one initialisation is ended";
}

TEST_F(Q410LifecycleTest, InitializeTextThatDoesNotParseKeepsTheBsp) {
  // Empty text, malformed text and, below, a null string all give the same CO_E_CLASSSTRING, and
  // none of them may replace the BSP already chosen.
  for (const char16_t* text : {u"", u"{not a guid}"}) {
    EXPECT_EQ(adapter_->Initialize(com::Bstr(text).get()), com::CO_E_CLASSSTRING);
  }
  EXPECT_EQ(adapter_->Initialize(nullptr), com::CO_E_CLASSSTRING);
  EXPECT_EQ(adapter_->Open(), S_OK) << "still the x64 BSP of BSP_UUID's default";
  EXPECT_EQ(adapter_->Close(), S_OK);
  // The first Close ended the open state, so repeating it is harmless and answers S_FALSE instead
  // of an error.
  EXPECT_EQ(adapter_->Close(), S_FALSE);
}

// Initialize names the BSP of the next Open; the reopening still unloads
// the one loaded now.
TEST_F(Q410LifecycleTest, ChoosingAnotherBspUnloadsTheOneLoaded) {
  OpenOn(kVeinBspX86Uuid);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 1);
  EXPECT_TRUE(ErrorNumbers().empty());
}

// Drives the property by name through IDispatch, as a scripting client would: look up the id, put
// the value, read it back, and only then open.
TEST_F(Q410LifecycleTest, ServerModeIsLateBoundAndTakesEffectAtOpen) {
  com::ComPtr<com::IDispatch> dispatch;
  ASSERT_EQ(adapter_.As(&dispatch), S_OK);
  // LPOLESTR points to non-const text, so the literal needs the cast; the name is only input to
  // the lookup.
  com::LPOLESTR name = const_cast<com::LPOLESTR>(u"ServerMode");
  com::DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(com::GUID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 0x12D);
  com::VARIANT on;
  com::VariantInit(&on);
  on.vt = com::VT_BOOL;
  on.boolVal = com::VARIANT_TRUE;
  // Automation requires the new value of a property put to be passed as a named argument with this
  // reserved id.
  com::DISPID named = com::DISPID_PROPERTYPUT;
  // The two counts say one argument in all and one of them named; the get below passes neither.
  com::DISPPARAMS put{&on, &named, 1, 1};
  ASSERT_EQ(dispatch->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  com::Variant read;
  ASSERT_EQ(dispatch->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, read.get(), nullptr, nullptr),
            S_OK);
  EXPECT_EQ(read->boolVal, com::VARIANT_TRUE);

  // Taken just before Open, so queries made by the fixture's earlier work do not count against
  // server mode.
  const int queries = fake().Calls(FakeEntry::kQueryUnits);
  EXPECT_EQ(adapter_->Open(), S_OK) << "the insert event of the load";
  EXPECT_EQ(fake().Calls(FakeEntry::kQueryUnits), queries) << "no unit query in server mode";
}

using Q410ProgressTest = Q410DeviceAdapterTest;

TEST_F(Q410ProgressTest, EverySinkHearsTheEnrolmentsProgressOnTheCallingThread) {
  // MakeSink fills these plain pointers to read what was heard; they stay valid only while the
  // ComPtrs below hold the sinks.
  ProgressSink* first = nullptr;
  ProgressSink* second = nullptr;
  auto first_sink = MakeSink(&first);
  auto second_sink = MakeSink(&second);
  com::ComPtr<com::IConnectionPointContainer> container;
  ASSERT_EQ(adapter_.As(&container), S_OK);
  com::ComPtr<com::IConnectionPoint> point;
  // An interface that the adapter has but does not fire events on is refused; only the event
  // interface gives a connection point here.
  EXPECT_EQ(container->FindConnectionPoint(modalhub::IMHubProvider::kIid, point.Receive()),
            com::CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(modalhub::IMHubDeviceAdapterEvent::kIid, point.Receive()), S_OK);
  com::DWORD cookies[2] = {};
  ASSERT_EQ(point->Advise(first_sink.get(), &cookies[0]), S_OK);
  ASSERT_EQ(point->Advise(second_sink.get(), &cookies[1]), S_OK);
  EXPECT_EQ(cookies[0], 1u);
  EXPECT_EQ(cookies[1], 2u);

  // Each pair is a step and its total, told as a truncated percentage: 1 of 3 gives 33, 2 of 3
  // gives 66 and 3 of 3 gives 100. The last pair would divide by zero and is skipped.
  dialog_.progress = {{1, 3}, {2, 3}, {3, 3}, {1, 0}};
  com::ComPtr<IMHubCredential> credential;
  ASSERT_EQ(adapter_->GetCredential(3, credential.Receive()), S_OK);
  EXPECT_EQ(first->told, (std::vector<LONG>{33, 66, 100})) << "a total of 0 tells nothing";
  EXPECT_EQ(second->told, first->told);

  // Removing the first sink must not disturb the second: the 50 fired next reaches only the
  // second, and the first stays at three values.
  ASSERT_EQ(point->Unadvise(cookies[0]), S_OK);
  EXPECT_EQ(raw_->FireProgress(50), S_OK);
  EXPECT_EQ(first->told.size(), 3u);
  EXPECT_EQ(second->told.back(), 50);
  com::DWORD reused = 0;
  // The returned cookie is 1 again, so a cookie must not be kept after its Unadvise: the number
  // may by then belong to another sink.
  ASSERT_EQ(point->Advise(first_sink.get(), &reused), S_OK);
  EXPECT_EQ(reused, 1u) << "a freed position is reused";
}

}  // namespace
}  // namespace torven::vein::testing
