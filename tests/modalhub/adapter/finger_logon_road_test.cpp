// A finger logon end to end on the real stack: the modality provider
// factory makes ModalHub.TorvenModalityProvider from its settings (the file
// authentication provider over the user database, the automatic device
// adapter over NvBioAPI.dll, NvVeinSP64.dll and a simulated K-7), on the
// machine of finger_logon_stack.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/com/variant.h"
#include "tests/modalhub/adapter/finger_logon_stack.h"

namespace torven::vein::testing {
namespace {

using com::Bstr;
using com::ComPtr;
using com::HRESULT;
using com::S_OK;
using modalhub::IMHubDispatchCollection;
using modalhub::IMHubMatchResult;
using modalhub::IMHubModalityProvider;

constexpr const char16_t* kComputer = kStackComputer;
constexpr com::LONG kLogon = 2;
// Four different fingers; the stranger's is never enrolled.
constexpr std::uint64_t kAliceFirst = 0xA11CE1, kAliceSecond = 0xA11CE2, kBob = 0xB0B, kStranger = 0x5EED;

// What one match reveals about its account. A default Seen, with three empty texts, stands for no
// match.
struct Seen {
  std::u16string domain, account, password;
  bool operator==(const Seen&) const = default;
};

// A null match and a match without an account both read as the empty Seen, so a refusal may take
// either form.
Seen Read(IMHubMatchResult* match) {
  ComPtr<modalhub::IMHubAccount> account;
  if (match == nullptr || match->get_Account(account.Receive()) != S_OK) return {};
  Bstr domain, name, password;
  account->get_DomainName(domain.Receive());
  account->get_AccountName(name.Receive());
  account->get_Password(password.Receive());
  return {std::u16string(domain.view()), std::u16string(name.view()), std::u16string(password.view())};
}

std::vector<Seen> ReadAll(IMHubDispatchCollection* matches) {
  std::vector<Seen> seen;
  com::LONG count = 0;
  if (matches == nullptr || matches->get_Count(&count) != S_OK) return seen;
  // The collection counts from 1, so the last item is at `count` itself.
  for (com::LONG index = 1; index <= count; ++index) {
    com::Variant item;
    ComPtr<IMHubMatchResult> match;
    if (matches->get_Item(index, item.Receive()) == S_OK && item->vt == com::VT_DISPATCH) {
      item->pdispVal->QueryInterface(IMHubMatchResult::kIid, match.ReceiveVoid());
    }
    // An item that cannot be read as a match is still added, as an empty Seen. A comparison with
    // the expected list then fails instead of passing over it.
    seen.push_back(Read(match.get()));
  }
  return seen;
}

// The type is checked first because boolVal shares its storage with the other variant values. The
// comparison is with VARIANT_FALSE since a COM true is -1, not 1.
bool IsTrue(const com::Variant& result) { return result->vt == com::VT_BOOL && result->boolVal != com::VARIANT_FALSE; }

class FingerLogonRoadTest : public FingerLogonStackTest {
 protected:
  // Null when the factory or the provider cannot be made, so the test must check it. EXPECT is
  // used throughout because ASSERT needs a function returning void. A failed Initialize is
  // recorded, but the provider is still returned.
  static ComPtr<IMHubModalityProvider> MakeProvider() {
    ComPtr<modalhub::IMHubModalityProviderFactory> factory;
    ComPtr<IMHubModalityProvider> provider;
    EXPECT_EQ(com::CreateInstanceByProgId(u"ModalHub.ModalityProviderFactory", com::CLSCTX_ALL,
                                          modalhub::IMHubModalityProviderFactory::kIid, factory.ReceiveVoid()),
              S_OK);
    if (!factory) return provider;
    Bstr name(u"ModalHub.TorvenModalityProvider"), service(u"{57931AE4-DF67-D544-80E3-64935D21B642}");
    EXPECT_EQ(factory->CreateModalityProvider(name.get(), provider.Receive()), S_OK);
    if (provider) {
      EXPECT_EQ(provider->Initialize(service.get()), S_OK);
    }
    return provider;
  }

  // Verifies against alice whichever finger is laid, so `expected` says whether the finger is
  // hers. `dialogs` is both the number the person is told to answer and the number that must come
  // back: 1 when the first attempt matches, 3 when every attempt is used up.
  Seen Verify(IMHubModalityProvider& provider, std::uint64_t finger, int dialogs, bool expected) {
    Bstr domain(kComputer), account(u"alice");
    com::Variant result;
    ComPtr<IMHubMatchResult> match;
    // The call runs on this thread while another answers its dialogs, so result and match are
    // complete once WithPerson returns.
    EXPECT_EQ(WithPerson(finger, dialogs,
                         [&] {
                           EXPECT_EQ(provider.VerifyAccount(domain.get(), account.get(), kLogon, result.Receive(),
                                                            match.Receive()),
                                     S_OK);
                         }),
              dialogs)
        << std::hex << finger;
    EXPECT_EQ(IsTrue(result), expected) << std::hex << finger;
    return Read(match.get());
  }
};

// The steps build on each other: the verifications and the identification need the enrolled
// records, and the last checks need the password change. One provider serves throughout, so the
// new password must reach an object that has already answered with the old one.
TEST_F(FingerLogonRoadTest, AliceAndBobLogOnAStrangerIsRefusedAndAPasswordChangeReachesBothOfAlicesFingers) {
  // Alice gets two records, at positions 1 and 2, so that the password change has more than one to
  // reach.
  Enrol("alice", "Wisteria-2026", kAliceFirst, 1);
  Enrol("alice", "Wisteria-2026", kAliceSecond, 2);
  Enrol("bob", "Hinoki-77", kBob, 1);
  ComPtr<IMHubModalityProvider> provider = MakeProvider();
  ASSERT_NE(provider.get(), nullptr);

  // Her second finger, at the first attempt.
  EXPECT_EQ(Verify(*provider.get(), kAliceSecond, 1, true), (Seen{kComputer, u"alice", u"Wisteria-2026"}));
  // Bob's finger is not hers: every attempt is used, nothing matched.
  EXPECT_EQ(Verify(*provider.get(), kBob, 3, false), Seen{});
  EXPECT_EQ(Verify(*provider.get(), kStranger, 3, false), Seen{});

  com::Variant identified;
  ComPtr<IMHubDispatchCollection> matches;
  // No account name is passed here; bob must be found from his finger alone, and as the only
  // match.
  EXPECT_EQ(WithPerson(kBob, 1,
                       [&] {
                         EXPECT_EQ(provider->IdentifyAccount(0, kLogon, identified.Receive(), matches.Receive()), S_OK);
                       }),
            1);
  EXPECT_TRUE(IsTrue(identified));
  EXPECT_EQ(ReadAll(matches.get()), (std::vector<Seen>{{kComputer, u"bob", u"Hinoki-77"}}));

  Bstr domain(kComputer), account(u"alice"), old_password(u"Wisteria-2026"), new_password(u"Camellia-Spring-2027");
  // Starts at -1 so that the 0 checked below can only have come from the call.
  com::LONG changed = -1;
  ASSERT_EQ(provider->OnChangePasswordNotify(domain.get(), account.get(), old_password.get(), new_password.get(),
                                             &changed),
            S_OK);
  EXPECT_EQ(changed, 0);
  std::uint16_t count = 0;
  ASSERT_EQ(TrvDbFile().CountRecords(&count), 0u);
  // The count is read first because the vector must already have room for the records.
  std::vector<TrvDbRecord> records(count);
  ASSERT_EQ(TrvDbFile().ReadAllRecords(records), 0u);
  for (const TrvDbRecord& record : records) {
    // Checks both sides of the change: each of alice's records has the new password, and the
    // others must still have bob's.
    const bool alice = record.accountName.Text() == u"alice";
    EXPECT_EQ(record.password.Text(), alice ? u"Camellia-Spring-2027" : u"Hinoki-77") << record.recordId;
  }
  // Her first finger has not been used to log on until now, so this shows the change reached more
  // than the record matched earlier.
  EXPECT_EQ(Verify(*provider.get(), kAliceFirst, 1, true).password, u"Camellia-Spring-2027");
}

}  // namespace
}  // namespace torven::vein::testing
