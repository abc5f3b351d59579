/*
 * Calls the Windows password provider directly through COM, with the test in LogonUI's place. Each
 * test creates the provider, gives it a usage scenario and then asks for its tiles, because the
 * scenario decides what they do. One test covers which accounts get a tile and which calls are
 * refused; the other unpacks a submission and checks its contents against the LSA.
 */
#include "platform/password_provider.h"

#include <gtest/gtest.h>

#include "platform/accounts.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/com/task_memory.h"
#include "platform/lsa.h"
#include "tests/platform/logonui/logon_machine.h"

namespace torven::platform::password_provider {
namespace {

using namespace com;

class PasswordProviderTest : public testing::LogonMachineTest {
 protected:
  // One account for each case: alice is local, dora is disabled and dave belongs to a domain.
  PasswordProviderTest() {
    AddLocalAccount(u"alice", u"right");
    AddLocalAccount(u"dora", u"right", kAccountDisabled);
    EXPECT_TRUE(AddAccount(Account{u"CORP", u"dave", u"", 0}, u"right").ok());
  }

  // Returns null when the object cannot be created; otherwise the scenario is already set, as the
  // tile calls need.
  static ComPtr<ICredentialProvider> Provider(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
    ComPtr<ICredentialProvider> provider;
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_ALL, ICredentialProvider::kIid, provider.ReceiveVoid()), S_OK);
    if (provider) {
      EXPECT_EQ(provider->SetUsageScenario(scenario, 0), S_OK);
    }
    return provider;
  }

  // Copies the text and frees the provider's allocation, so callers own nothing. A null text reads
  // as empty, and CoTaskMemFree accepts null.
  static std::u16string Text(ICredentialProviderCredential& tile, DWORD field) {
    LPWSTR text = nullptr;
    EXPECT_EQ(tile.GetStringValue(field, &text), S_OK);
    std::u16string copy = text != nullptr ? text : u"";
    CoTaskMemFree(text);
    return copy;
  }
};

TEST_F(PasswordProviderTest, TilesNameEachUsableAccountAndEndWithOtherUser) {
  ComPtr<ICredentialProvider> provider = Provider(CPUS_LOGON);
  DWORD count = 0;
  // This and `auto_logon` start with values other than those expected, so the checks prove that
  // the provider wrote them.
  DWORD default_index = 0;
  BOOL auto_logon = 1;
  ASSERT_EQ(provider->GetCredentialCount(&count, &default_index, &auto_logon), S_OK);
  EXPECT_EQ(default_index, CREDENTIAL_PROVIDER_NO_DEFAULT);
  EXPECT_EQ(auto_logon, 0);
  std::vector<std::u16string> names;
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<ICredentialProviderCredential> tile;
    ASSERT_EQ(provider->GetCredentialAt(i, tile.Receive()), S_OK);
    names.push_back(Text(*tile.get(), kFieldUserName));
  }
  // A local name stands bare and a domain name has its domain in front. The disabled dora has no
  // tile, and the empty name at the end is the tile for another user.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alice", u"CORP\\dave", u""}));

  ComPtr<ICredentialProviderCredential> named;
  ASSERT_EQ(provider->GetCredentialAt(0, named.Receive()), S_OK);
  EXPECT_EQ(named->SetStringValue(kFieldUserName, u"mallory"), E_INVALIDARG) << "a named tile keeps its name";
  EXPECT_EQ(named->SetStringValue(kFieldNewPassword, u"x"), E_INVALIDARG) << "not changing a password";
  ComPtr<ICredentialProviderCredential> missing;
  // Valid indexes run from 0 to count - 1, so with three tiles index 3 is the first one refused.
  EXPECT_EQ(provider->GetCredentialAt(count, missing.Receive()), E_INVALIDARG);
  CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* descriptor = nullptr;
  EXPECT_EQ(provider->GetFieldDescriptorAt(kFieldCount, &descriptor), E_INVALIDARG);
  EXPECT_EQ(provider->SetUsageScenario(CPUS_CREDUI, 0), E_NOTIMPL);
}

TEST_F(PasswordProviderTest, UnlockTilePacksAProtectedUnlockLogonForNegotiateUnderItsClass) {
  ComPtr<ICredentialProvider> provider = Provider(CPUS_UNLOCK_WORKSTATION);
  ComPtr<ICredentialProviderCredential> tile;
  ASSERT_EQ(provider->GetCredentialAt(0, tile.Receive()), S_OK);
  ASSERT_EQ(tile->SetStringValue(kFieldPassword, u"right"), S_OK);
  // Starts as unfinished so that the finished answer below must come from the tile.
  CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE response = CPGSR_NO_CREDENTIAL_NOT_FINISHED;
  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION serialization{};
  ASSERT_EQ(tile->GetSerialization(&response, &serialization, nullptr, nullptr), S_OK);
  EXPECT_EQ(response, CPGSR_RETURN_CREDENTIAL_FINISHED);
  EXPECT_EQ(serialization.ulAuthenticationPackage, lsa::kNegotiatePackageId);
  EXPECT_EQ(serialization.clsidCredentialProvider, kClsid);

  lsa::KerbLogon logon;
  ASSERT_EQ(lsa::UnpackKerbLogon({serialization.rgbSerialization, serialization.cbSerialization}, &logon),
            lsa::STATUS_SUCCESS);
  // The block was handed to the caller, so the test frees it; the checks below read the unpacked
  // `logon`.
  CoTaskMemFree(serialization.rgbSerialization);
  EXPECT_EQ(logon.message_type, lsa::KerbWorkstationUnlockLogon);
  EXPECT_EQ(logon.user, u"alice");
  lsa::CRED_PROTECTION_TYPE protection = lsa::CredUnprotected;
  // The password must be protected inside the block, and revealing it below has to give back what
  // was typed.
  ASSERT_TRUE(lsa::CredIsProtectedW(logon.password.c_str(), &protection));
  EXPECT_EQ(protection, lsa::CredUserProtection);
  SecureU16String plain;
  ASSERT_EQ(lsa::RevealPassword(logon.password, &plain), lsa::STATUS_SUCCESS);
  EXPECT_EQ(plain, u"right");
  // The password is passed in its protected form, which the check accepts as it is.
  EXPECT_EQ(lsa::CheckPassword(logon.domain, logon.user, logon.password).status, lsa::STATUS_SUCCESS)
      << "the domain packed for a bare name is this computer";
}

}  // namespace
}  // namespace torven::platform::password_provider
