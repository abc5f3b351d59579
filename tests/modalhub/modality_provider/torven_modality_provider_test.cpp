// The finger-vein modality provider over scripted components: its retries,
// the evaluation judgements, the outcome signalled to the sensor and the
// multiple-candidates message; then made through the factory from its
// settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings/setting.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "modalhub/VeinModality/provider/torven_modality_provider.h"
#include "platform/com/bstr.h"
#include "platform/com/creation.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_driver.h"
#include "tests/modalhub/authentication_provider_double.h"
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
using modalhub::IMHubDispatchCollection;
using modalhub::ITorvenModalityProvider;
using testing::AuthenticationProviderDouble;
using testing::DeviceAdapterDouble;
using Completion = DeviceAdapterDouble::Completion;
using Call = AuthenticationProviderDouble::Call;
namespace ui = platform::ui;

using testing::ErrorNumbers;
using testing::IsTrue;
using testing::kScriptedFailure;
// The result the adapter is completed with when the attempts run out without an accepted match.
// The call itself does not return it: a plain miss gives S_OK with a false result, so tests find
// this value only in the adapter double's completions.
constexpr HRESULT kAttemptsUsedUp = com::MakeHresult(0x80070056);

// The provider over the components it is given.
class InjectedTorvenProvider : public vein::CTorvenModalityProvider {
 public:
  // Puts the components straight into core_, the base's own place for them, so the tests need
  // neither settings nor registered classes here.
  InjectedTorvenProvider(modalhub::IMHubDeviceAdapter* adapter, modalhub::IMHubAuthenticationProvider* auth) {
    core_.adapter = ComPtr(adapter);
    core_.authProvider = ComPtr(auth);
  }

 protected:
  // Reports success without touching core_, so the components the constructor placed there stay in
  // use.
  HRESULT InitializeProviders() override { return S_OK; }
};


// The capturing members, each called with operation type 4; `out` tells
// whether the member handed back an object.
enum class Member { kVerify, kIdentify, kGroupIdentify, kInputData };

// What one Run gave. The HRESULT and the result are kept apart because a miss is a successful
// call: hr is S_OK while result is false.
struct Outcome {
  HRESULT hr;
  bool result;
  bool out;
};

// Holds one provider and the two doubles beneath it. A test scripts the doubles through the raw
// pointers, makes a call on provider_, then reads what the doubles recorded.
class TorvenModalityProviderTest : public testing::ModalHubServersTest {
 protected:
  void SetUp() override {
    testing::ModalHubServersTest::SetUp();
    MakeProvider();
  }
  // A new provider over new doubles.
  void MakeProvider() {
    // The old provider goes first, while adapter_ and auth_ still hold its doubles, because its
    // release calls Close on both of them.
    provider_.Reset();
    adapter_ = DeviceAdapterDouble::Make(&adapter_double_);
    auth_ = AuthenticationProviderDouble::Make(&auth_double_);
    // A failed ASSERT leaves only this function, not the test that called it, so a caller would go
    // on with an empty provider_.
    ASSERT_EQ(com::ComObject<InjectedTorvenProvider>::Create(&provider_, adapter_.get(), auth_.get()), S_OK);
  }
  void TearDown() override {
    // Same order as in MakeProvider: the provider closes its components on release, so it must go
    // before the references to the doubles.
    provider_.Reset();
    adapter_.Reset();
    auth_.Reset();
    testing::ModalHubServersTest::TearDown();
  }

  // Calls one member with fixed arguments and reduces its out parameters to an Outcome. The
  // objects handed back are released before it returns; only whether there was one is kept.
  Outcome Run(Member member) {
    com::Variant result;
    Bstr domain(u"WORKSTATION7"), account(u"alice"), group(u"staff");
    Outcome outcome{};
    if (member == Member::kVerify) {
      ComPtr<modalhub::IMHubMatchResult> matched;
      outcome.hr = provider_->VerifyAccount(domain.get(), account.get(), 4, result.Receive(), matched.Receive());
      outcome.out = matched.get() != nullptr;
    } else if (member == Member::kInputData) {
      ComPtr<modalhub::IMHubVxInputData> input;
      outcome.hr = provider_->GetVxInputData(7, domain.get(), account.get(), 4, result.Receive(), input.Receive());
      outcome.out = input.get() != nullptr;
    } else {
      ComPtr<IMHubDispatchCollection> matches;
      // Both identifying members hand back a collection, so they share this branch; a new Member
      // value without a branch of its own would end up as a group identification.
      outcome.hr = member == Member::kIdentify
                       ? provider_->IdentifyAccount(9, 4, result.Receive(), matches.Receive())
                       : provider_->GroupIdentifyAccount(group.get(), 9, 4, result.Receive(), matches.Receive());
      outcome.out = matches.get() != nullptr;
    }
    outcome.result = IsTrue(result);
    return outcome;
  }

  // Returns the bare HRESULT and fills the caller's Variant, so that it can run on a dialog thread
  // while the test thread answers the message. The caller must keep result alive, and not read it,
  // until that thread has finished.
  HRESULT Sequential(com::Variant& result) {
    ComPtr<IMHubDispatchCollection> matches;
    Bstr group(u"staff"), nominee(u"bob");
    return provider_->SequentialIdentifyAccount(0, group.get(), 0, nominee.get(), 9, 4, result.Receive(),
                                                matches.Receive());
  }

  // These point at the same objects as adapter_ and auth_ and own nothing. MakeProvider replaces
  // them, so a pointer copied before that call must not be used afterwards.
  DeviceAdapterDouble* adapter_double_ = nullptr;
  AuthenticationProviderDouble* auth_double_ = nullptr;
  ComPtr<modalhub::IMHubDeviceAdapter> adapter_;
  ComPtr<modalhub::IMHubAuthenticationProvider> auth_;
  ComPtr<ITorvenModalityProvider> provider_;
};

// Nothing is scripted here, so the doubles' defaults give a miss each time. With the default count
// of 3 that makes three captures and three authentication calls, but a single completion after the
// last one.
TEST_F(TorvenModalityProviderTest, MissesRetryUpToTheCountThenSignalFailureOnce) {
  struct Case {
    Member member;
    const char* name;
    // What the provider passes to the adapter for both the capture and the completion: 1 for the
    // members that are given an account, 2 for those that search for one.
    com::LONG purpose;
  };
  const Case cases[] = {{Member::kVerify, "VerifyAccount", 1},
                        {Member::kIdentify, "IdentifyAccount", 2},
                        {Member::kGroupIdentify, "GroupIdentifyAccount", 2},
                        {Member::kInputData, "GetVxInputData", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeProvider();
    const Outcome outcome = Run(c.member);
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(adapter_double_->capture_purposes, std::vector<com::LONG>(3, c.purpose));
    // The authentication provider is called under the same name as the provider's member, and
    // operation type 4 reaches it unchanged on every attempt.
    EXPECT_EQ(auth_double_->calls, std::vector<Call>(3, Call{c.name, 4}));
    EXPECT_EQ(adapter_double_->completions, (std::vector<Completion>{{c.purpose, kAttemptsUsedUp}}));
  }
}

// Verification rejects a match whose filter evaluation fails on field 1 or
// 2 and takes a warning; identification looks at field 2 alone and has no
// warning; the other members do not judge the code.
TEST_F(TorvenModalityProviderTest, MatchesAreJudgedByTheEvaluationCode) {
  struct Case {
    Member member;
    std::vector<com::ULONG> codes;
    com::ULONG retries;
    std::size_t captures;
    bool matched;
  };
  // The same code can go either way: 0x31F passes verification but not identification, 0xF3F the
  // reverse, and 0x210 passes verification and group identification but not identification. In the
  // first row capture 1 gets 0xF3F and is rejected, capture 2 gets 0x31F and is accepted, so a
  // third attempt allowed by the count is not made.
  const Case cases[] = {
      {Member::kVerify, {0xF3F, 0x31F}, 3, 2, true},
      {Member::kVerify, {0xF3F}, 1, 1, false},
      {Member::kVerify, {0x210}, 1, 1, true},
      {Member::kIdentify, {0x210}, 1, 1, false},
      {Member::kIdentify, {0x31F}, 1, 1, false},
      {Member::kIdentify, {0x210, 0xF3F}, 3, 2, true},
      {Member::kGroupIdentify, {0x210}, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.member) << " " << std::hex << c.codes[0]);
    MakeProvider();
    // The authentication provider reports a match every time, so only the evaluation code can turn
    // an attempt into a miss.
    auth_double_->flag = com::VARIANT_TRUE;
    adapter_double_->evaluation_codes = c.codes;
    // Rows with a single code that must be rejected allow one attempt, so the outcome does not
    // depend on what the double reports after its scripted codes.
    provider_->put_RetryCount(c.retries);
    const Outcome outcome = Run(c.member);
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.result, c.matched);
    // A rejected match hands nothing back.
    EXPECT_EQ(outcome.out, c.matched);
    EXPECT_EQ(adapter_double_->capture_purposes.size(), c.captures);
    // Enough for this table, which has no GetVxInputData row; that member also uses purpose 1 and
    // would get the wrong expectation here.
    const com::LONG purpose = c.member == Member::kVerify ? 1 : 2;
    // A rejected match ends like a miss: the call still returns S_OK, and the adapter is told that
    // the attempts are used up.
    EXPECT_EQ(adapter_double_->completions,
              (std::vector<Completion>{{purpose, c.matched ? S_OK : kAttemptsUsedUp}}));
  }
}

// A capture that does not succeed ends the call at once, without a signal
// of the provider's own (the adapter gave its own); a failing step before
// or after the capture is signalled with its result.
TEST_F(TorvenModalityProviderTest, FailuresEndTheCallWithTheFailingComponentsErrors) {
  struct Case {
    const char* name;
    // Results scripted for the four steps in the order adapter open, authentication provider open,
    // capture, authentication call. Each row makes just one of them differ from S_OK.
    HRESULT adapter_open, auth_open, capture, call;
    HRESULT expected;
    com::LONG error_number;
    std::size_t captures;
    std::vector<Completion> completions;
  };
  // The retry count is still 3, yet no row captures more than once, so none of these results is
  // retried. S_FALSE from the capture is a success code and would pass a FAILED check; the
  // provider has to compare with S_OK to stop there. The two rows that fail at opening never reach
  // a capture, but their completion is still sent.
  const Case cases[] = {
      {"cancelled on try 1", S_OK, S_OK, S_FALSE, S_OK, S_FALSE, testing::kAdapterErrorNumber, 1, {}},
      {"failed capture", S_OK, S_OK, kScriptedFailure, S_OK, kScriptedFailure, testing::kAdapterErrorNumber, 1, {}},
      {"authentication", S_OK, S_OK, S_OK, kScriptedFailure, kScriptedFailure, testing::kAuthProviderErrorNumber, 1,
       {{1, kScriptedFailure}}},
      {"adapter open", kScriptedFailure, S_OK, S_OK, S_OK, kScriptedFailure, testing::kAdapterErrorNumber, 0,
       {{1, kScriptedFailure}}},
      {"auth open", S_OK, kScriptedFailure, S_OK, S_OK, kScriptedFailure, testing::kAuthProviderErrorNumber, 0,
       {{1, kScriptedFailure}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeProvider();
    adapter_double_->open_result = c.adapter_open;
    adapter_double_->capture_results = {c.capture};
    auth_double_->open_result = c.auth_open;
    auth_double_->call_result = c.call;
    // Verification uses purpose 1, which is why each expected completion in the table starts with
    // 1.
    const Outcome outcome = Run(Member::kVerify);
    EXPECT_EQ(outcome.hr, c.expected);
    EXPECT_FALSE(outcome.result);
    // The two doubles report different error numbers, so this shows whose errors the provider
    // passed on, and that it passed on no others.
    EXPECT_EQ(ErrorNumbers(provider_.get()), std::vector<com::LONG>{c.error_number});
    EXPECT_EQ(adapter_double_->capture_purposes.size(), c.captures);
    EXPECT_EQ(adapter_double_->completions, c.completions);
    // The adapter stays open whatever the authentication provider did.
    EXPECT_EQ(adapter_double_->closes, 0);
  }
}

// S_FALSE from both opens does not stop the first call, which captures and matches normally. With
// a count of 0 no attempt runs to replace the opening's result, so the second call returns
// S_FALSE, not the S_OK of an ordinary miss.
TEST_F(TorvenModalityProviderTest, AnAdapterWithoutSensorIsNoFailureAndNoRetriesGiveTheOpenResult) {
  adapter_double_->open_result = S_FALSE;
  auth_double_->open_result = S_FALSE;
  auth_double_->flag = com::VARIANT_TRUE;
  Outcome outcome = Run(Member::kVerify);
  EXPECT_EQ(outcome.hr, S_OK);
  EXPECT_TRUE(outcome.result);

  ASSERT_EQ(provider_->put_RetryCount(0), S_OK);
  // Only the completions are cleared. The capture list keeps its one entry from the first call, so
  // a size of 1 below means that the second call captured nothing.
  adapter_double_->completions.clear();
  outcome = Run(Member::kVerify);
  EXPECT_EQ(outcome.hr, S_FALSE);
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(adapter_double_->capture_purposes.size(), 1u);
  EXPECT_EQ(adapter_double_->completions, (std::vector<Completion>{{1, kAttemptsUsedUp}}));
}

// Writes and reads the count through IDispatch by number, as a script client would, after checking
// the default of 3 through the interface.
TEST_F(TorvenModalityProviderTest, RetryCountIsAPropertyForLateBoundClientsToo) {
  com::ULONG count = 0;
  ASSERT_EQ(provider_->get_RetryCount(&count), S_OK);
  EXPECT_EQ(count, 3u);
  com::VARIANT five;
  com::VariantInit(&five);
  // A signed VT_I4 on purpose: late-bound clients commonly pass this type, and the provider must
  // take it although the property is a ULONG.
  five.vt = com::VT_I4;
  five.lVal = 5;
  // IDispatch expects the new value of a property put to be a named argument with this DISPID,
  // hence the one named argument among the one argument in total.
  com::DISPID named = com::DISPID_PROPERTYPUT;
  com::DISPPARAMS put{&five, &named, 1, 1};
  ASSERT_EQ(provider_->Invoke(0x65, com::IID{}, 0, com::DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  com::Variant read;
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(provider_->Invoke(0x65, com::IID{}, 0, com::DISPATCH_PROPERTYGET, &none, read.Receive(), nullptr, nullptr),
            S_OK);
  EXPECT_EQ(read->ulVal, 5u);
  EXPECT_EQ(provider_->get_RetryCount(nullptr), com::E_POINTER);
}

// adapter_ and auth_ still hold the doubles after the reset, so their counters can be read. One
// close each also shows that neither component is closed twice.
TEST_F(TorvenModalityProviderTest, ReleasingTheProviderClosesBothComponents) {
  provider_.Reset();
  EXPECT_EQ(adapter_double_->closes, 1);
  EXPECT_EQ(auth_double_->closes, 1);
}

// Several candidates on the first capture of an attempt: message 106 is
// shown once (the person presses OK), the finger is captured again and
// the attempts count from the first again; several candidates on that
// second capture end the attempt without another message.
TEST_F(TorvenModalityProviderTest, SeveralCandidatesAskForTheFingerAgainOnce) {
  struct Case {
    std::vector<com::LONG> statuses;
    std::size_t captures;
    bool identified;
  };
  // In the first row capture 1 finds several candidates and brings up the message, and capture 2
  // identifies the person. Each status answers one capture.
  const Case cases[] = {
      {{2, 1}, 2, true},
      // Attempt 1 misses; attempt 2 asks again and counts as the first, so
      // two more attempts follow its two captures (4 captures without).
      {{0, 2, 2, 0, 0}, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.statuses));
    MakeProvider();
    auth_double_->statuses = c.statuses;
    com::Variant result;
    // The message blocks the call until OK is pressed, so the call runs on a thread of its own
    // while this one finds the window and presses the button.
    ui::DialogThread caller([&] { return static_cast<ui::LResult>(Sequential(result)); });
    const ui::WindowHandle box = caller.WaitForWindow();
    ASSERT_NE(box, 0u);
    EXPECT_EQ(ui::TextOf(box), u"静脈撮影");
    EXPECT_NE(ui::FindControlByText(
                  box, u"認証の結果、複数の候補と一致しました。\nOKボタンを押して認証装置に指を置いてください。"),
              0u);
    ASSERT_TRUE(ui::Press(ui::FindControl(box, ui::kIdOk)).ok());
    // Waits for a further window and expects none. In the second row this covers the third status,
    // a 2 that must end its attempt silently.
    EXPECT_EQ(caller.WaitForWindow(), 0u) << "a second message";
    // Must come before result is read, as the other thread writes it during the call.
    EXPECT_EQ(caller.Result(), S_OK);
    EXPECT_EQ(IsTrue(result), c.identified);
    EXPECT_EQ(adapter_double_->capture_purposes, std::vector<com::LONG>(c.captures, 2));
    // The capture repeated after the message belongs to the same call, so there is still one
    // completion, sent at the end.
    EXPECT_EQ(adapter_double_->completions,
              (std::vector<Completion>{{2, c.identified ? S_OK : kAttemptsUsedUp}}));
  }
}

// Made through the factory from its settings, over the component doubles'
// server with the network authentication provider's double.
class TorvenModalityProviderSettingsTest : public testing::ModalHubServersTest {
 protected:
  void SetUp() override {
    testing::ModalHubServersTest::SetUp();
    // The classes must be registered before a test calls Create, because the settings name the
    // components by ProgID.
    ASSERT_EQ(testing::RegisterComponentDoubles(TORVEN_MODALITY_COMPONENT_DOUBLES), S_OK);
  }

  // Writes one value under the provider's settings key. A later call with the same name replaces
  // the value, and values under other names stay, so a test can build its settings up step by
  // step.
  static void StoreSetting(std::u16string_view name, std::u16string_view value) {
    auto key = platform::registry::Key::Create(
        platform::registry::Hive::kLocalMachine,
        MHub::ProviderSetting(u"ModalHub.TorvenModalityProvider").GetKeyPath(), platform::registry::Access::kAll);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->SetString(name, value).ok());
  }

  // Returns either the failure to create the factory or the factory's own answer for the provider;
  // the tests compare exact codes, so the two are not told apart.
  static HRESULT Create(ComPtr<modalhub::IMHubModalityProvider>* provider) {
    ComPtr<modalhub::IMHubModalityProviderFactory> factory;
    const HRESULT hr = com::CreateInstanceByProgId(u"ModalHub.ModalityProviderFactory", com::CLSCTX_ALL,
                                                   modalhub::IMHubModalityProviderFactory::kIid,
                                                   factory.ReceiveVoid());
    if (com::FAILED(hr)) return hr;
    Bstr name(u"ModalHub.TorvenModalityProvider");
    return factory->CreateModalityProvider(name.get(), provider->Receive());
  }

  // The doubles the doubles' module made last.
  static void Newest(DeviceAdapterDouble** adapter, AuthenticationProviderDouble** auth) {
    // Loads the same file the classes were registered with, since the record of the newest doubles
    // lives inside that module.
    auto module = platform::Module::Load(TORVEN_MODALITY_COMPONENT_DOUBLES);
    ASSERT_TRUE(module.ok());
    auto newest = reinterpret_cast<testing::NewestComponentDoublesFunction>(
        (*module)->Resolve("NewestComponentDoubles"));
    // On a failed ASSERT the two out parameters stay as they were, so callers start them as null
    // and check them afterwards.
    ASSERT_NE(newest, nullptr);
    newest(adapter, auth);
  }
};

// The settings build up from none to a valid authentication provider with an unknown adapter. A
// missing AUTH_PROV gives the file-not-found error, 0x80070002, whether or not DEV_ADP is set,
// while a ProgID that is not registered gives CO_E_CLASSSTRING.
TEST_F(TorvenModalityProviderSettingsTest, CreationNeedsAnAuthenticationProvider) {
  ComPtr<modalhub::IMHubModalityProvider> provider;
  EXPECT_EQ(Create(&provider), com::HRESULT_FROM_WIN32(2));
  StoreSetting(u"DEV_ADP", u"Torven.AdapterDouble");
  EXPECT_EQ(Create(&provider), com::HRESULT_FROM_WIN32(2));
  StoreSetting(u"AUTH_PROV", u"ModalHub.NoSuchProvider");
  EXPECT_EQ(Create(&provider), com::CO_E_CLASSSTRING);
  // Now the authentication provider can be found, so the same error code can only come from the
  // adapter's name.
  StoreSetting(u"AUTH_PROV", u"ModalHub.NetworkAuthenticationProvider");
  StoreSetting(u"DEV_ADP", u"ModalHub.NoSuchAdapter");
  EXPECT_EQ(Create(&provider), com::CO_E_CLASSSTRING);
  EXPECT_EQ(provider.get(), nullptr);
}

TEST_F(TorvenModalityProviderSettingsTest, TheNetworkProviderAnswersWhatTheFileProviderCannot) {
  StoreSetting(u"AUTH_PROV", u"ModalHub.NetworkAuthenticationProvider");
  StoreSetting(u"DEV_ADP", u"Torven.AdapterDouble");
  ComPtr<modalhub::IMHubModalityProvider> provider;
  ASSERT_EQ(Create(&provider), S_OK);
  DeviceAdapterDouble* adapter = nullptr;
  AuthenticationProviderDouble* network = nullptr;
  // Must follow Create, which is what makes the doubles; they are then scripted before the first
  // capturing call.
  Newest(&adapter, &network);
  ASSERT_NE(adapter, nullptr);
  ASSERT_NE(network, nullptr);

  ComPtr<modalhub::IMHubVersion> version;
  ASSERT_EQ(provider->GetVersion(version.Receive()), S_OK);
  Bstr guid;
  version->get_GUID(guid.Receive());
  // The provider's own identifier, not one taken from either component.
  EXPECT_EQ(guid.view(), u"{909301E8-AE0D-4FB9-BE24-F0FD8557A19B}");

  // Statuses 0 then 1: identified on the second attempt.
  network->statuses = {0, 1};
  com::Variant result;
  ComPtr<IMHubDispatchCollection> matches;
  Bstr group(u"staff"), nominee(u"bob"), domain(u"CORP"), account(u"alice"), app_guid(u"{0}");
  ASSERT_EQ(provider->SequentialIdentifyAccount(0, group.get(), 0, nominee.get(), 9, 4, result.Receive(),
                                                matches.Receive()),
            S_OK);
  EXPECT_TRUE(IsTrue(result));
  // Two captures but one completion, with S_OK: the miss on the first attempt is not signalled to
  // the adapter.
  EXPECT_EQ(adapter->completions, (std::vector<Completion>{{2, S_OK}}));

  // Without a capture.
  network->flag = com::VARIANT_TRUE;
  ComPtr<modalhub::IMHubVxInputData> input;
  ASSERT_EQ(provider->GetVxAutoInputData(7, domain.get(), account.get(), 4, result.Receive(), input.Receive()), S_OK);
  EXPECT_TRUE(IsTrue(result));
  com::LONG algorithm = 0;
  ComPtr<IMHubDispatchCollection> master;
  // Set only now, because it would also make the authentication calls above fail.
  network->call_result = kScriptedFailure;
  EXPECT_EQ(provider->GetVxMasterData(domain.get(), account.get(), app_guid.get(), &algorithm, master.Receive()),
            kScriptedFailure);
  EXPECT_EQ(ErrorNumbers(provider.get()), std::vector<com::LONG>{testing::kAuthProviderErrorNumber});
  // Both captures come from SequentialIdentifyAccount, so neither GetVxAutoInputData nor
  // GetVxMasterData used the sensor.
  EXPECT_EQ(adapter->capture_purposes.size(), 2u);
  // GetVxMasterData takes no operation type, and the double records 0 in its place.
  EXPECT_EQ(network->calls.back(), (Call{"GetVxMasterData", 0}));
}

}  // namespace
}  // namespace torven
