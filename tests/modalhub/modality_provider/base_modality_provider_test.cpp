// The modality provider base over scripted components, and the registered
// base provider and factory over the machine's settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings/setting.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "modalhub/ModalHub/providers/abstract_modality_provider.h"
#include "modalhub/ModalHub/providers/base_modality_provider.h"
#include "platform/com/bstr.h"
#include "platform/com/creation.h"
#include "platform/com/dispatch.h"
#include "platform/com/registration.h"
#include "platform/com/variant.h"
#include "platform/registry.h"
#include "platform/text.h"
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
using modalhub::IMHubModalityProvider;
using Call = testing::AuthenticationProviderDouble::Call;
using testing::AuthenticationProviderDouble;
using testing::DeviceAdapterDouble;

// Checks how a modality provider drives its two components, the device adapter and the
// authentication provider: open both, capture a credential, pass it on, and turn the answer into a
// VARIANT flag, an HRESULT and an error list. The first fixture injects scripted doubles, and
// tests set results on them before a call and read the recorded calls after it. The second goes
// through the registered factory, where the components are created from class names in the
// machine's settings. There a failed setting or lookup must surface as the creation error.
constexpr HRESULT kFileNotFound = com::HRESULT_FROM_WIN32(2);
using testing::ErrorNumbers;
using testing::IsTrue;
using testing::kScriptedFailure;

// A provider over the components it is given (either may be missing).
class InjectedModalityProvider : public MHub::AbstractModalityProvider<IMHubModalityProvider> {
 public:
  // Puts the given components straight into core_, where the base class looks for them. Null is
  // allowed and stands for a component that could not be had.
  InjectedModalityProvider(modalhub::IMHubDeviceAdapter* adapter,
                           modalhub::IMHubAuthenticationProvider* auth_provider) {
    core_.adapter = ComPtr(adapter);
    core_.authProvider = ComPtr(auth_provider);
  }
  HRESULT GetVersion(modalhub::IMHubVersion**) override { return com::E_NOTIMPL; }

 protected:
  // Succeeds without creating anything, so the components placed by the constructor stay in use
  // and no settings are needed.
  HRESULT InitializeProviders() override { return S_OK; }
};

// The registered base provider with its component creation skipped.
class ComponentlessBaseProvider : public MHub::BaseModalityProvider {
 protected:
  // Leaves both components empty, so the object can be created on a machine without settings and
  // its component check can be tested.
  HRESULT InitializeProviders() override { return S_OK; }
};

// Checks the type as well as the value, so a result that was never written, and is still an empty
// VARIANT, does not count as false.
bool IsFalse(const com::Variant& result) {
  return result->vt == com::VT_BOOL && result->boolVal == com::VARIANT_FALSE;
}

class ModalityProviderBaseTest : public testing::ModalHubServersTest {
 protected:
  // The doubles have to exist before the provider, which takes them at construction. A test that
  // needs other components calls Make again and replaces provider_.
  void SetUp() override {
    testing::ModalHubServersTest::SetUp();
    adapter_ = DeviceAdapterDouble::Make(&adapter_double_);
    auth_ = AuthenticationProviderDouble::Make(&auth_double_);
    provider_ = Make(adapter_.get(), auth_.get());
  }
  void TearDown() override {
    provider_.Reset();
    adapter_.Reset();
    auth_.Reset();
    testing::ModalHubServersTest::TearDown();
  }

  // Static and independent of the fixture's doubles, so a test can build a provider with either
  // component missing or with fresh doubles for each case.
  static ComPtr<IMHubModalityProvider> Make(modalhub::IMHubDeviceAdapter* adapter,
                                            modalhub::IMHubAuthenticationProvider* auth_provider) {
    ComPtr<IMHubModalityProvider> provider;
    EXPECT_EQ(com::ComObject<InjectedModalityProvider>::Create(&provider, adapter, auth_provider), S_OK);
    return provider;
  }

  // Uses a fixed account and operation type 4, the number tests look for in the recorded calls.
  // The match object is dropped on return, as these tests judge only the HRESULT and the flag.
  HRESULT Verify(com::Variant& result) {
    ComPtr<modalhub::IMHubMatchResult> matched;
    return provider_->VerifyAccount(domain_.get(), account_.get(), 4, result.Receive(), matched.Receive());
  }

  Bstr domain_{u"WORKSTATION7"};
  Bstr account_{u"alice"};
  // Both raw pointers reach into objects owned by adapter_ and auth_ below, so they are good only
  // until TearDown resets those.
  DeviceAdapterDouble* adapter_double_ = nullptr;
  AuthenticationProviderDouble* auth_double_ = nullptr;
  ComPtr<modalhub::IMHubDeviceAdapter> adapter_;
  ComPtr<modalhub::IMHubAuthenticationProvider> auth_;
  ComPtr<IMHubModalityProvider> provider_;
};

TEST_F(ModalityProviderBaseTest, AMatchOpensBothCapturesForVerificationAndGivesTrue) {
  auth_double_->flag = com::VARIANT_TRUE;
  com::Variant result;
  EXPECT_EQ(Verify(result), S_OK);
  EXPECT_TRUE(IsTrue(result));
  EXPECT_EQ(adapter_double_->opens, 1);
  EXPECT_EQ(auth_double_->opens, 1);
  // The adapter is told what the capture is for: 1 for verification here, 2 in the identification
  // tests.
  EXPECT_EQ(adapter_double_->capture_purposes, std::vector<com::LONG>{1});
  EXPECT_EQ(auth_double_->calls, (std::vector<Call>{{"VerifyAccount", 4}}));
  // The credential captured by the adapter must be the link to the second component; a null here
  // would mean the capture was not passed on.
  EXPECT_NE(auth_double_->credentials[0], nullptr);
  EXPECT_TRUE(ErrorNumbers(provider_.get()).empty());
  // Components stay open after a working call; nothing is told the outcome.
  EXPECT_EQ(adapter_double_->closes, 0);
  EXPECT_EQ(auth_double_->closes, 0);
}

TEST_F(ModalityProviderBaseTest, NoMatchKeepsTheProvidersResultWithFalse) {
  // S_FALSE is a success code in COM, so it is handed through unchanged and not treated as a
  // failing step.
  auth_double_->call_result = S_FALSE;
  com::Variant result;
  EXPECT_EQ(Verify(result), S_FALSE);
  EXPECT_TRUE(IsFalse(result));
}

TEST_F(ModalityProviderBaseTest, IdentityTypeIsReplacedByTheOperationType) {
  com::Variant result;
  ComPtr<IMHubDispatchCollection> matches;
  // The identity types are 1, 2 and, for the group call, 9, while the operation type is 4
  // throughout. The authentication provider sees 4 in each recorded call, so the caller's identity
  // type never reaches it.
  ASSERT_EQ(provider_->IdentifyAccount(1, 4, result.Receive(), matches.Receive()), S_OK);
  ASSERT_EQ(provider_->IdentifyAccount(2, 4, result.Receive(), matches.Receive()), S_OK);
  Bstr group(u"staff");
  ASSERT_EQ(provider_->GroupIdentifyAccount(group.get(), 9, 4, result.Receive(), matches.Receive()), S_OK);
  EXPECT_EQ(auth_double_->calls,
            (std::vector<Call>{{"IdentifyAccount", 4}, {"IdentifyAccount", 4}, {"GroupIdentifyAccount", 4}}));
  EXPECT_EQ(adapter_double_->capture_purposes, (std::vector<com::LONG>{2, 2, 2}));
}

// Each failing step returns its HRESULT and leaves the errors of the
// component that failed; a failing authentication provider Open also
// closes the adapter again.
TEST_F(ModalityProviderBaseTest, FailuresReturnTheirResultAndTheFailingComponentsErrors) {
  // The first four results script one step each. The last three counts show how far the call got,
  // since a failing step must keep the later ones from running.
  struct Case {
    const char* name;
    HRESULT adapter_open, auth_open, capture, call;
    HRESULT expected;
    com::LONG error_number;
    int captures, auth_calls, adapter_closes;
  };
  const Case cases[] = {
      {"adapter open", kScriptedFailure, S_OK, S_OK, S_OK, kScriptedFailure, testing::kAdapterErrorNumber, 0, 0, 0},
      {"auth open", S_OK, kScriptedFailure, S_OK, S_OK, kScriptedFailure, testing::kAuthProviderErrorNumber, 0, 0,
       1},
      {"cancelled capture", S_OK, S_OK, S_FALSE, S_OK, S_FALSE, testing::kAdapterErrorNumber, 1, 0, 0},
      {"failed capture", S_OK, S_OK, kScriptedFailure, S_OK, kScriptedFailure, testing::kAdapterErrorNumber, 1, 0, 0},
      {"authentication", S_OK, S_OK, S_OK, kScriptedFailure, kScriptedFailure, testing::kAuthProviderErrorNumber, 1,
       1, 0},
  };
  // New doubles for each case keep the counters at zero, so captures, calls and closes belong to
  // this case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceAdapterDouble* adapter_double = nullptr;
    AuthenticationProviderDouble* auth_double = nullptr;
    ComPtr<modalhub::IMHubDeviceAdapter> adapter = DeviceAdapterDouble::Make(&adapter_double);
    ComPtr<modalhub::IMHubAuthenticationProvider> auth = AuthenticationProviderDouble::Make(&auth_double);
    adapter_double->open_result = c.adapter_open;
    adapter_double->capture_results = {c.capture};
    auth_double->open_result = c.auth_open;
    auth_double->call_result = c.call;
    // The authentication provider would report a match, so the false result below shows that a
    // failure overrides the flag, even when the failing call is the authentication itself.
    auth_double->flag = com::VARIANT_TRUE;
    provider_ = Make(adapter.get(), auth.get());

    com::Variant result;
    EXPECT_EQ(Verify(result), c.expected);
    EXPECT_TRUE(IsFalse(result));
    // Exactly one number is expected: the list comes from the component that failed and is not
    // mixed with that of the other one.
    EXPECT_EQ(ErrorNumbers(provider_.get()), std::vector<com::LONG>{c.error_number});
    EXPECT_EQ(adapter_double->capture_purposes.size(), static_cast<std::size_t>(c.captures));
    EXPECT_EQ(auth_double->calls.size(), static_cast<std::size_t>(c.auth_calls));
    // Only the failed authentication provider Open closes the adapter, because the adapter was
    // already open by then. After a failed capture or authentication both stay open.
    EXPECT_EQ(adapter_double->closes, c.adapter_closes);
  }
}

TEST_F(ModalityProviderBaseTest, EachWorkingCallStartsWithNoErrors) {
  // Scripts one cancelled capture. The first call leaves the adapter's error behind, and the
  // second, whose capture works, must not still show it.
  adapter_double_->capture_results = {S_FALSE};
  com::Variant result;
  ASSERT_EQ(Verify(result), S_FALSE);
  ASSERT_EQ(ErrorNumbers(provider_.get()).size(), 1u);
  ASSERT_EQ(Verify(result), S_OK);
  EXPECT_TRUE(ErrorNumbers(provider_.get()).empty());
}

TEST_F(ModalityProviderBaseTest, SequentialIdentificationCapturesAtMostTwice) {
  struct Case {
    // The answers the authentication provider gives in turn: 1 is a match, 0 is none, and 2 asks
    // for another capture.
    std::vector<com::LONG> statuses;
    std::size_t captures;
    bool matched;
  };
  // For {2, 1} the first answer leads to a second capture, which matches. For {2, 2, 1} the second
  // capture again gets a 2 and the call stops there, so the waiting 1 is never asked for and the
  // result is false.
  const Case cases[] = {{{1}, 1, true}, {{0}, 1, false}, {{2, 1}, 2, true}, {{2, 2, 1}, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.statuses));
    AuthenticationProviderDouble* auth_double = nullptr;
    ComPtr<modalhub::IMHubAuthenticationProvider> auth = AuthenticationProviderDouble::Make(&auth_double);
    auth_double->statuses = c.statuses;
    DeviceAdapterDouble* adapter_double = nullptr;
    ComPtr<modalhub::IMHubDeviceAdapter> adapter = DeviceAdapterDouble::Make(&adapter_double);
    provider_ = Make(adapter.get(), auth.get());

    com::Variant result;
    ComPtr<IMHubDispatchCollection> matches;
    Bstr group(u"staff"), nominee(u"bob");
    // Identity type 9 is followed by operation type 4, and the recorded calls carry the 4. The
    // call gives S_OK in each case, so only the flag tells whether somebody was found.
    EXPECT_EQ(provider_->SequentialIdentifyAccount(0, group.get(), 0, nominee.get(), 9, 4, result.Receive(),
                                                   matches.Receive()),
              S_OK);
    // The parentheses build a vector of c.captures copies of purpose 2. Braces would make a list
    // of two numbers instead.
    EXPECT_EQ(adapter_double->capture_purposes, std::vector<com::LONG>(c.captures, 2));
    EXPECT_EQ(auth_double->calls, std::vector<Call>(c.captures, Call{"SequentialIdentifyAccount", 4}));
    EXPECT_EQ(IsTrue(result), c.matched);
  }
}

TEST_F(ModalityProviderBaseTest, CallsWithoutCaptureNeedOnlyTheAuthenticationProvider) {
  // There is no adapter at all, so any attempt to open it or capture would end these calls with
  // E_POINTER.
  provider_ = Make(nullptr, auth_.get());
  auth_double_->flag = com::VARIANT_TRUE;
  Bstr guid(u"{00000000-0000-0000-0000-000000000000}");
  com::LONG algorithm = 0;
  ComPtr<IMHubDispatchCollection> master;
  EXPECT_EQ(provider_->GetVxMasterData(domain_.get(), account_.get(), guid.get(), &algorithm, master.Receive()), S_OK);
  com::Variant result;
  ComPtr<modalhub::IMHubVxInputData> input;
  EXPECT_EQ(provider_->GetVxAutoInputData(7, domain_.get(), account_.get(), 4, result.Receive(), input.Receive()),
            S_OK);
  EXPECT_TRUE(IsTrue(result));
  // The master data call takes no operation type and is recorded with 0.
  EXPECT_EQ(auth_double_->calls, (std::vector<Call>{{"GetVxMasterData", 0}, {"GetVxAutoInputData", 4}}));
  // Each of the two calls opens the authentication provider anew; an earlier Open is not
  // remembered.
  EXPECT_EQ(auth_double_->opens, 2);
  // A capturing call cannot go on without the adapter.
  EXPECT_EQ(provider_->GetVxInputData(7, domain_.get(), account_.get(), 4, result.Receive(), input.Receive()),
            com::E_POINTER);
  // The result variant still held true from the call before, so this shows that the failing call
  // wrote false into it.
  EXPECT_TRUE(IsFalse(result));
}

TEST_F(ModalityProviderBaseTest, NullOutPointersAreRefusedBeforeAnythingHappens) {
  com::Variant result;
  ComPtr<IMHubDispatchCollection> matches;
  ComPtr<modalhub::IMHubMatchResult> matched;
  com::LONG algorithm = 0;
  // Each call leaves out one output and supplies the others, so both the flag and the object
  // pointer are seen to be checked.
  EXPECT_EQ(provider_->VerifyAccount(domain_.get(), account_.get(), 4, nullptr, matched.Receive()), com::E_POINTER);
  EXPECT_EQ(provider_->VerifyAccount(domain_.get(), account_.get(), 4, result.Receive(), nullptr), com::E_POINTER);
  EXPECT_EQ(provider_->IdentifyAccount(1, 4, result.Receive(), nullptr), com::E_POINTER);
  EXPECT_EQ(provider_->GetVxMasterData(domain_.get(), account_.get(), nullptr, &algorithm, nullptr), com::E_POINTER);
  EXPECT_EQ(provider_->OnChangePasswordNotify(domain_.get(), account_.get(), nullptr, nullptr, nullptr),
            com::E_POINTER);
  // The adapter was not opened and no call was forwarded, so a refused call leaves no device open
  // and no capture under way.
  EXPECT_EQ(adapter_double_->opens, 0);
  EXPECT_TRUE(auth_double_->calls.empty());
}

TEST_F(ModalityProviderBaseTest, MembersForwardToTheirComponentOrFailWithoutIt) {
  Bstr uuid(u"{57931AE4-DF67-D544-80E3-64935D21B642}");
  EXPECT_EQ(provider_->Initialize(uuid.get()), S_OK);
  EXPECT_EQ(adapter_double_->initialized_with, u"{57931AE4-DF67-D544-80E3-64935D21B642}");
  EXPECT_EQ(provider_->put_ShowAuthStatus(3), S_OK);
  EXPECT_EQ(auth_double_->shown_auth_status, 3);
  com::LONG changed = -1;
  // Null passwords are forwarded as they are; the base does not check them. The starting -1 shows
  // that the 0 was written.
  EXPECT_EQ(provider_->OnChangePasswordNotify(domain_.get(), account_.get(), nullptr, nullptr, &changed), S_OK);
  EXPECT_EQ(changed, 0);

  // With no components, members that must forward fail with E_POINTER. A password change gives
  // S_FALSE, as there is nobody to notify, and Close gives S_OK because there is nothing left to
  // close.
  ComPtr<IMHubModalityProvider> bare = Make(nullptr, nullptr);
  EXPECT_EQ(bare->Initialize(uuid.get()), com::E_POINTER);
  EXPECT_EQ(bare->put_EnableEvaluation(1), com::E_POINTER);
  EXPECT_EQ(bare->put_ShowAuthStatus(1), com::E_POINTER);
  EXPECT_EQ(bare->OnChangePasswordNotify(domain_.get(), account_.get(), nullptr, nullptr, &changed), S_FALSE);
  EXPECT_EQ(bare->Close(), S_OK);
}

TEST_F(ModalityProviderBaseTest, CloseClosesBothComponents) {
  // Close is passed to both components even though no call has opened them, so it does not depend
  // on an earlier Open.
  EXPECT_EQ(provider_->Close(), S_OK);
  EXPECT_EQ(adapter_double_->closes, 1);
  EXPECT_EQ(auth_double_->closes, 1);
}

TEST_F(ModalityProviderBaseTest, ConnectionPointsAreTheComponents) {
  ComPtr<com::IConnectionPointContainer> container;
  ASSERT_EQ(provider_->QueryInterface(com::IConnectionPointContainer::kIid, container.ReceiveVoid()), S_OK);
  ComPtr<com::IConnectionPoint> point;
  // The provider has no event source of its own here: a client that asks it for adapter events is
  // connected to the adapter's own point.
  EXPECT_EQ(container->FindConnectionPoint(modalhub::IMHubDeviceAdapterEvent::kIid, point.Receive()), S_OK);
  EXPECT_EQ(point.get(), adapter_double_->events());
  // Neither component knows this one: the authentication provider's answer.
  point.Reset();
  EXPECT_EQ(container->FindConnectionPoint(com::IDispatch::kIid, point.Receive()), com::E_NOINTERFACE);

  ComPtr<com::IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.Receive()), S_OK);
  ComPtr<com::IConnectionPoint> first, second;
  com::ULONG fetched = 0;
  EXPECT_EQ(points->Next(1, first.Receive(), &fetched), S_OK);
  EXPECT_EQ(first.get(), adapter_double_->events());
  // The enumeration holds the adapter's point alone. At the end Next gives S_FALSE and must also
  // set fetched to 0, which still held 1 from the call before.
  EXPECT_EQ(points->Next(1, second.Receive(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(container->EnumConnectionPoints(nullptr), com::E_POINTER);
}

TEST_F(ModalityProviderBaseTest, TheBaseProviderIsVersionOneZeroOfItsClass) {
  ComPtr<IMHubModalityProvider> base;
  // The class with skipped component creation is needed here, because without settings the real
  // one fails to be created.
  ASSERT_EQ(com::ComObject<ComponentlessBaseProvider>::Create(&base), S_OK);
  ComPtr<modalhub::IMHubVersion> version;
  ASSERT_EQ(base->GetVersion(version.Receive()), S_OK);
  com::ULONG major = 9, minor = 9;
  Bstr guid;
  version->get_Major(&major);
  version->get_Minor(&minor);
  version->get_GUID(guid.Receive());
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(guid.view(), u"{BD85EE3E-E819-4430-8C17-DB3AB49495FF}");
  // Late-bound clients reach the same member through IDispatch.
  com::Variant late;
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  // DISPID 1 called as a method without arguments is GetVersion. Its [out] object comes back as
  // the late-bound result, so the variant must hold a dispatch pointer.
  ASSERT_EQ(base->Invoke(1, com::IID{}, 0, com::DISPATCH_METHOD, &none, late.Receive(), nullptr, nullptr), S_OK);
  EXPECT_EQ(late->vt, com::VT_DISPATCH);
  // Without components the working calls stop at the component check.
  com::Variant result;
  ComPtr<IMHubDispatchCollection> matches;
  EXPECT_EQ(base->IdentifyAccount(1, 4, result.Receive(), matches.Receive()), com::E_POINTER);
  EXPECT_TRUE(IsFalse(result));
}

// Creation through the registered factory reads the provider's settings.
class ModalityProviderFactoryTest : public testing::ModalHubServersTest {
 protected:
  // Registers the doubles as classes with program ids, so that settings can name
  // Torven.AdapterDouble and Torven.AuthProviderDouble and the provider creates them as it would
  // real components.
  void SetUp() override {
    testing::ModalHubServersTest::SetUp();
    ASSERT_EQ(testing::RegisterComponentDoubles(TORVEN_MODALITY_COMPONENT_DOUBLES), S_OK);
  }

  // Takes the key path from the same settings class the provider uses, so the value lands where
  // the provider will look for it.
  static void StoreSetting(std::u16string_view name, std::u16string_view value) {
    auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine,
                                               MHub::ProviderSetting(u"ModalHub.BaseModalityProvider").GetKeyPath(),
                                               platform::registry::Access::kAll);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->SetString(name, value).ok());
  }

  // Returns the first failure, whether from creating the factory or from the factory itself, so an
  // expected error in a test must come from one of these two steps.
  static HRESULT CreateThroughFactory(const char16_t* prog_id, ComPtr<IMHubModalityProvider>* provider) {
    ComPtr<modalhub::IMHubModalityProviderFactory> factory;
    HRESULT hr = com::CreateInstanceByProgId(u"ModalHub.ModalityProviderFactory", com::CLSCTX_ALL,
                                             modalhub::IMHubModalityProviderFactory::kIid, factory.ReceiveVoid());
    if (com::FAILED(hr)) return hr;
    Bstr name(prog_id);
    return factory->CreateModalityProvider(name.get(), provider->Receive());
  }
};

TEST_F(ModalityProviderFactoryTest, CreationFailsWithTheSettingOrLookupError) {
  ComPtr<IMHubModalityProvider> provider;
  // Nothing is stored yet, so the adapter setting is missing and the read error comes through.
  // Once it names an unknown class, the lookup error takes its place.
  EXPECT_EQ(CreateThroughFactory(u"ModalHub.BaseModalityProvider", &provider), kFileNotFound);
  StoreSetting(u"DEV_ADP", u"ModalHub.NoSuchAdapter");
  EXPECT_EQ(CreateThroughFactory(u"ModalHub.BaseModalityProvider", &provider), com::CO_E_CLASSSTRING);
  // After failed creations the caller's pointer must be null and not a half-built provider.
  EXPECT_EQ(provider.get(), nullptr);
  EXPECT_EQ(CreateThroughFactory(u"ModalHub.NoSuchProvider", &provider), com::CO_E_CLASSSTRING);
}

TEST_F(ModalityProviderFactoryTest, TheBaseProviderCreatesBothComponentsFromItsSettings) {
  ComPtr<IMHubModalityProvider> provider;
  // The settings are filled in one at a time, and each step moves the failure further:
  // authentication setting missing, class unknown, class of the wrong kind, and finally success.
  StoreSetting(u"DEV_ADP", u"Torven.AdapterDouble");
  EXPECT_EQ(CreateThroughFactory(u"ModalHub.BaseModalityProvider", &provider), kFileNotFound);
  StoreSetting(u"AUTH_PROV", u"ModalHub.NoSuchAuthenticationProvider");
  EXPECT_EQ(CreateThroughFactory(u"ModalHub.BaseModalityProvider", &provider), com::CO_E_CLASSSTRING);
  // A class that is no authentication provider.
  StoreSetting(u"AUTH_PROV", u"Torven.AdapterDouble");
  // The class exists and can be created, but it does not offer the authentication provider
  // interface, so the error is E_NOINTERFACE and not a lookup error.
  EXPECT_EQ(CreateThroughFactory(u"ModalHub.BaseModalityProvider", &provider), com::E_NOINTERFACE);

  StoreSetting(u"AUTH_PROV", u"Torven.AuthProviderDouble");
  ASSERT_EQ(CreateThroughFactory(u"ModalHub.BaseModalityProvider", &provider), S_OK);
  // The doubles' defaults: a capture, no match, no errors.
  com::Variant result;
  ComPtr<IMHubDispatchCollection> matches;
  EXPECT_EQ(provider->IdentifyAccount(1, 4, result.Receive(), matches.Receive()), S_OK);
  EXPECT_TRUE(IsFalse(result));
  EXPECT_TRUE(ErrorNumbers(provider.get()).empty());
  Bstr uuid(u"{57931AE4-DF67-D544-80E3-64935D21B642}");
  // Initialize is forwarded to the adapter and would give E_POINTER without one, so this confirms
  // that the adapter was created too.
  EXPECT_EQ(provider->Initialize(uuid.get()), S_OK);
}

TEST_F(ModalityProviderFactoryTest, ANullOutPointerIsRefused) {
  ComPtr<modalhub::IMHubModalityProviderFactory> factory;
  ASSERT_EQ(com::CreateInstanceByProgId(u"ModalHub.ModalityProviderFactory", com::CLSCTX_ALL,
                                        modalhub::IMHubModalityProviderFactory::kIid, factory.ReceiveVoid()),
            S_OK);
  Bstr name(u"ModalHub.BaseModalityProvider");
  // The named provider has no settings here, which would give the file-not-found error, so
  // E_POINTER shows that the pointer is checked before creation is tried.
  EXPECT_EQ(factory->CreateModalityProvider(name.get(), nullptr), com::E_POINTER);
}

}  // namespace
}  // namespace torven
