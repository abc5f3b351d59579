// QuorvexPasswordProvider.dll as the logon modules' password mode meets it:
// loaded by path, its class object makes a provider that answers the
// provider's interface (and nothing else of ours), registration makes its
// ProgID reachable, and a check through it accepts the right password of a
// machine account and refuses a wrong one.
#include <gtest/gtest.h>

#include "include/modalhub/modalhub_interfaces.h"
#include "logon/common/auth_run/outside_interfaces.h"
#include "platform/accounts.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/com/variant.h"
#include "platform/module_loader.h"
#include "platform/text.h"
#include "sim/password_provider/quorvex_password_provider.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven {
namespace {

using com::Bstr;
using com::ComPtr;
using com::HRESULT;
using logon::IQuorvexPasswordProvider;

constexpr char kModule[] = "QuorvexPasswordProvider.dll";

// The size goes in as the buffer's capacity with room for the terminator, and comes back as the
// name's length without it, which is why it can serve directly as the string's length.
std::u16string ComputerName() {
  char16_t name[platform::kMaxComputerNameLength + 1] = u"";
  std::uint32_t size = platform::kMaxComputerNameLength + 1;
  EXPECT_EQ(platform::GetComputerNameW(name, &size), platform::kSuccess);
  return std::u16string(name, size);
}

// Holds the module loaded by path for the whole test and calls its exports through resolved
// pointers, so making an object this way needs no registration. Only the ProgID test registers
// anything.
class PasswordProviderModuleTest : public testing::ModalHubServersTest {
 protected:
  void SetUp() override {
    ModalHubServersTest::SetUp();
    auto loaded = platform::Module::Load(BuiltModule(kModule));
    ASSERT_TRUE(loaded.ok());
    module_ = std::move(*loaded);
    // Resolve's result is cast blindly, so each type must match the export's real signature. A
    // null here ends SetUp with a fatal failure, and the test body is then not run.
    get_class_object_ = reinterpret_cast<com::DllGetClassObjectFunction>(module_->Resolve("DllGetClassObject"));
    can_unload_ = reinterpret_cast<com::DllCanUnloadNowFunction>(module_->Resolve("DllCanUnloadNow"));
    ASSERT_NE(get_class_object_, nullptr);
    ASSERT_NE(can_unload_, nullptr);
  }

  HRESULT Run(const char* entry) const { return RunServerExport(kModule, entry); }

  // Goes through the class object as COM itself would: first the factory, then the provider from
  // it. A failure is recorded but does not stop the test, so callers must check the result for
  // null. The factory reference is released on return, leaving the provider as the only one handed
  // out.
  ComPtr<IQuorvexPasswordProvider> Made() const {
    ComPtr<com::IClassFactory> factory;
    ComPtr<IQuorvexPasswordProvider> provider;
    EXPECT_EQ(get_class_object_(sim::kQuorvexPasswordProviderClass, com::IClassFactory::kIid, factory.ReceiveVoid()),
              com::S_OK);
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, IQuorvexPasswordProvider::kIid, provider.ReceiveVoid()), com::S_OK);
    }
    return provider;
  }

  // The two pointers below lead into this module's code and are valid only while it stays loaded.
  std::unique_ptr<platform::Module> module_;
  com::DllGetClassObjectFunction get_class_object_ = nullptr;
  com::DllCanUnloadNowFunction can_unload_ = nullptr;
};

TEST_F(PasswordProviderModuleTest, ClassObjectMakesOnlyTheProviderAndTheModuleUnloadsOnceItIsGone) {
  ComPtr<com::IClassFactory> other;
  // An interface id passed where a class id belongs stands for a class the module does not serve.
  EXPECT_EQ(get_class_object_(IQuorvexPasswordProvider::kIid, com::IClassFactory::kIid, other.ReceiveVoid()),
            com::CLASS_E_CLASSNOTAVAILABLE);
  {
    // The inner block ends the life of every interface pointer taken here, which the unload check
    // after it depends on.
    ComPtr<IQuorvexPasswordProvider> provider = Made();
    ASSERT_NE(provider.get(), nullptr);
    ComPtr<com::IDispatch> dispatch;
    ComPtr<modalhub::IMHubModalityProvider> modality;
    EXPECT_EQ(provider->QueryInterface(com::IDispatch::kIid, dispatch.ReceiveVoid()), com::S_OK);
    EXPECT_EQ(provider->QueryInterface(modalhub::IMHubModalityProvider::kIid, modality.ReceiveVoid()),
              com::E_NOINTERFACE);
    // Starts at a value other than 0, so that the 0 expected below can only have been written by
    // the call.
    com::UINT type_infos = 7;
    EXPECT_EQ(provider->GetTypeInfoCount(&type_infos), com::S_OK);
    EXPECT_EQ(type_infos, 0u);  // callers bind to the vtable
    EXPECT_EQ(can_unload_(), com::S_FALSE);
  }
  // Both provider and dispatch have been released by now; one reference left over would keep this
  // at S_FALSE.
  EXPECT_EQ(can_unload_(), com::S_OK);
}

TEST_F(PasswordProviderModuleTest, RegistrationMakesTheProgIdReachableUntilUnregistered) {
  // Returns only the HRESULT. The provider is local, so an object that was made is released before
  // the next step, and none is alive when the server is unregistered.
  const auto create = [] {
    ComPtr<IQuorvexPasswordProvider> provider;
    return com::CreateInstanceByProgId(logon::kPasswordProviderProgId, com::CLSCTX_ALL, IQuorvexPasswordProvider::kIid,
                                       provider.ReceiveVoid());
  };
  // Shows that the ProgID is unknown beforehand, so the later success must come from the
  // registration.
  EXPECT_EQ(create(), com::CO_E_CLASSSTRING);
  ASSERT_EQ(Run("DllRegisterServer"), com::S_OK);
  EXPECT_EQ(create(), com::S_OK);
  ASSERT_EQ(Run("DllUnregisterServer"), com::S_OK);
  EXPECT_EQ(create(), com::CO_E_CLASSSTRING);
}

TEST_F(PasswordProviderModuleTest, VerifyAcceptsTheRightPasswordOfAMachineAccountOnly) {
  // One iteration keeps the password hashing quick; the last line of the test ends this override.
  platform::SetPasswordHashIterationsForTesting(1);
  // The accounts are added under the domain "." but verified under the computer's name, so the
  // provider has to treat the two as the same machine.
  ASSERT_TRUE(platform::AddAccount({u".", u"bob", u"", 0}, u"Autumn-2026").ok());
  ASSERT_TRUE(platform::AddAccount({u".", u"carol", u"", platform::kAccountDisabled}, u"pw").ok());
  struct Case {
    std::u16string user, password;
    com::LONG operation_type;
    HRESULT result;
    com::VARIANT_BOOL verified;     // when the call succeeds
    std::vector<com::LONG> errors;  // the numbers Errors holds afterwards
  };
  // A wrong password and an unknown user are both answers, not failures: the call succeeds with
  // VARIANT_FALSE and Errors stays empty. Only the disabled account makes the call itself fail,
  // and the same HRESULT must then appear in Errors as a signed LONG.
  const Case cases[] = {
      {u"bob", u"Autumn-2026", 2, com::S_OK, com::VARIANT_TRUE, {}},
      {u"bob", u"Autumn-2026", 3, com::S_OK, com::VARIANT_TRUE, {}},  // an unlock
      {u"bob", u"autumn-2026", 2, com::S_OK, com::VARIANT_FALSE, {}},
      {u"dave", u"Autumn-2026", 2, com::S_OK, com::VARIANT_FALSE, {}},
      {u"carol", u"pw", 2, com::HRESULT_FROM_WIN32(1331), 0, {static_cast<com::LONG>(com::HRESULT_FROM_WIN32(1331))}},
  };
  const std::u16string computer = ComputerName();
  // One provider serves all cases in turn. Carol's is the last, so a case added after hers would
  // also require Errors to be emptied again.
  const ComPtr<IQuorvexPasswordProvider> provider = Made();
  ASSERT_NE(provider.get(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::text::Utf16ToUtf8Lossy(c.user + u"/" + c.password));
    Bstr domain(computer), user(c.user), password(c.password);
    com::Variant result;
    ComPtr<modalhub::IMHubMatchResult> match;
    ASSERT_EQ(provider->Verify(domain.get(), user.get(), password.get(), c.operation_type, result.Receive(),
                               match.Receive()),
              c.result);
    if (c.result == com::S_OK) {
      ASSERT_EQ(result->vt, com::VT_BOOL);
      EXPECT_EQ(result->boolVal, c.verified);
    }
    // A match comes exactly with a verified password. Carol's row has 0 here, which equals
    // VARIANT_FALSE, so a failed call must leave the match null too.
    ASSERT_EQ(match.get() != nullptr, c.verified == com::VARIANT_TRUE);
    if (match) {
      ComPtr<modalhub::IMHubAccount> account;
      ASSERT_EQ(match->get_Account(account.Receive()), com::S_OK);
      Bstr seen_domain, seen_user, seen_password;
      account->get_DomainName(seen_domain.Receive());
      account->get_AccountName(seen_user.Receive());
      account->get_Password(seen_password.Receive());
      EXPECT_EQ(seen_domain.view(), computer);
      EXPECT_EQ(seen_user.view(), c.user);
      EXPECT_EQ(seen_password.view(), c.password);
    }
    ComPtr<modalhub::IMHubDispatchCollection> errors;
    ASSERT_EQ(provider->get_Errors(errors.Receive()), com::S_OK);
    com::LONG count = -1;
    ASSERT_EQ(errors->get_Count(&count), com::S_OK);
    std::vector<com::LONG> numbers;
    // The collection counts from 1, so the last valid index is the count itself.
    for (com::LONG index = 1; index <= count; ++index) {
      com::Variant item;
      ComPtr<modalhub::IMHubError> error;
      ASSERT_EQ(errors->get_Item(index, item.Receive()), com::S_OK);
      ASSERT_EQ(item->vt, com::VT_DISPATCH);
      ASSERT_EQ(item->pdispVal->QueryInterface(modalhub::IMHubError::kIid, error.ReceiveVoid()), com::S_OK);
      com::LONG number = 0;
      error->get_Number(&number);
      numbers.push_back(number);
    }
    EXPECT_EQ(numbers, c.errors);
  }
  platform::SetPasswordHashIterationsForTesting(0);
}

}  // namespace
}  // namespace torven
