// The file authentication provider over a real user database and ModalHub's
// own objects, with a scripted device adapter doing the comparisons.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/creation.h"
#include "platform/com/variant.h"
#include "platform/accounts.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/modalhub/device_adapter_double.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven {
namespace {

using com::Bstr;
using com::ComPtr;
using com::HRESULT;
using com::HRESULT_FROM_WIN32;
using com::S_OK;
using com::VARIANT_BOOL;
using modalhub::IMHubAuthenticationProvider;
using modalhub::IMHubCredential;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubDispatchCollection;
using modalhub::IMHubMatchResult;
using platform::registry::Access;
using platform::registry::Hive;
using platform::registry::Key;
using testing::DeviceAdapterDouble;

// Runs the registered file authentication provider through its COM interface against a user
// database on disk, while a scripted adapter stands in for the fingerprint comparison. Tests put
// records in with Store, call the provider through Verify, Identify or ChangePassword, and then
// judge the outcome from the returned match, the provider's error list, the stored passwords and
// the calls the adapter recorded. Record numbers tie these together: a record, its template and
// the adapter's script are matched by number. The computer name in the registry and the forced
// platform failures are shared state that the fixture sets up and clears around a test.
constexpr char16_t kLocal[] = u"\\localhost\\";

// The numbers start at -1, which no expectation here uses, so a getter that leaves its output
// untouched shows up as a mismatch instead of passing for zero.
struct Seen {
  std::u16string domain, account, password, name;
  com::LONGLONG person_id = -1;
  com::LONG level = -1;
};

// Flattens a match into plain values by walking to its account and person objects. The getters
// hand over BSTRs owned by the locals here, so the text is copied into Seen before they are freed
// on return.
Seen Read(IMHubMatchResult* match) {
  Seen seen;
  ComPtr<modalhub::IMHubAccount> account;
  ComPtr<modalhub::IMHubPerson> person;
  EXPECT_EQ(match->get_Account(account.Receive()), S_OK);
  EXPECT_EQ(match->get_Person(person.Receive()), S_OK);
  Bstr domain, name, password, person_name;
  account->get_DomainName(domain.Receive());
  account->get_AccountName(name.Receive());
  account->get_Password(password.Receive());
  person->get_Name(person_name.Receive());
  person->get_PersonID(&seen.person_id);
  person->get_SecurityLevel(&seen.level);
  seen.domain = com::BstrView(domain.get());
  seen.account = com::BstrView(name.get());
  seen.password = com::BstrView(password.get());
  seen.name = com::BstrView(person_name.get());
  return seen;
}

// Collection positions count from 1, so item 1 is the first match. The item arrives as a VARIANT
// and is queried for the match interface only if it really holds an object; otherwise the returned
// pointer stays null.
ComPtr<IMHubMatchResult> FirstMatch(IMHubDispatchCollection* matches) {
  ComPtr<IMHubMatchResult> match;
  com::Variant item;
  EXPECT_EQ(matches->get_Item(1, item.Receive()), S_OK);
  if (item->vt == com::VT_DISPATCH && item->pdispVal != nullptr) {
    item->pdispVal->QueryInterface(IMHubMatchResult::kIid, match.ReceiveVoid());
  }
  return match;
}

class FileAuthenticationProviderTest : public testing::ModalHubServersTest {
 protected:
  // The order matters: the base fixture must run first because the database is placed under its
  // root(), and the computer name is written before the provider is created. The name is stored in
  // mixed case so that tests can tell a case-blind comparison from an exact one.
  void SetUp() override {
    testing::ModalHubServersTest::SetUp();
    database_.emplace(root());
    auto key = Key::Create(Hive::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                           Access::kAll);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->SetString(std::u16string_view(u"ComputerName"), u"Workstation7").ok());
    ASSERT_EQ(com::CreateInstanceByProgId(u"ModalHub.FileAuthenticationProvider", com::CLSCTX_ALL,
                                          IMHubAuthenticationProvider::kIid, provider_.ReceiveVoid()),
              S_OK);
    // Make returns the owning interface pointer and also fills double_ with the concrete object,
    // through which tests script answers and read the recorded calls.
    adapter_ = DeviceAdapterDouble::Make(&double_);
    ASSERT_EQ(com::CreateInstanceByProgId(u"ModalHub.Credential", com::CLSCTX_ALL, IMHubCredential::kIid,
                                          captured_.ReceiveVoid()),
              S_OK);
  }

  void TearDown() override {
    // The forced failures belong to the platform layer and not to this fixture, so they would
    // reach into the next test if they were not cleared here.
    platform::FailComputerNameForTesting(0, 0);
    platform::FailDomainTrustsForTesting(std::nullopt);
    // The COM objects are released while the database and the server environment still exist; the
    // base fixture goes last because the others were built on top of it.
    captured_.Reset();
    adapter_.Reset();
    provider_.Reset();
    database_.reset();
    testing::ModalHubServersTest::TearDown();
  }

  // Adds a record as enrolment does; its template carries `template_id`, by
  // default the record's own number.
  static std::uint16_t Store(std::u16string_view account, std::u16string_view domain = kLocal,
                             std::u16string_view password = u"secret", std::uint16_t verify = 1,
                             std::uint16_t level = 3, int template_id = -1) {
    // The write lock is held from asking for the next number until the record is added. The
    // template is built from that number beforehand, so another writer taking it in between would
    // leave template and record disagreeing.
    auto lock = TrvDbFile::WriteLock::Acquire();
    EXPECT_TRUE(lock.ok());
    TrvDbFile file;
    std::uint16_t id = 0;
    EXPECT_EQ(file.NextRecordId(&id), 0u);
    TrvDbRecord record = testing::MakeRecord(account, domain, u"Person of " + std::u16string(account));
    EXPECT_TRUE(record.password.Assign(password));
    record.verifyEnabled = verify;
    record.securityLevel = level;
    // A negative template_id means the record's own number. Passing another record's number
    // instead builds a record whose template names someone else, as the identification test does.
    const auto blob = testing::FingerTemplateBlob(template_id < 0 ? id : static_cast<std::uint64_t>(template_id), 16);
    record.templateBlob.assign(blob.begin(), blob.end());
    EXPECT_EQ(file.AddRecord(&record), 0u);
    return record.recordId;
  }

  // The stored passwords in record number order (updates move records).
  static std::vector<std::u16string> Passwords() {
    // The count sizes both vectors, and record numbers then serve as indexes. This relies on
    // numbering from 0 without gaps: three stored records fill slots 0, 1 and 2. A number outside
    // that range is skipped, leaving an empty string that the comparison in the test will catch.
    std::uint16_t count = 0;
    EXPECT_EQ(TrvDbFile().CountRecords(&count), 0u);
    std::vector<TrvDbRecord> records(count);
    EXPECT_EQ(TrvDbFile().ReadAllRecords(records), 0u);
    std::vector<std::u16string> passwords(count);
    for (const TrvDbRecord& record : records) {
      if (record.recordId < count) passwords[record.recordId] = record.password.Text();
    }
    return passwords;
  }

  // Writes one trusted domain with both its NetBIOS and its DNS name, which is the pairing a
  // password change follows. An ASSERT that fails here leaves only this helper; the test itself
  // runs on with the failure recorded.
  static void StoreTrust(std::u16string_view subkey, std::u16string_view netbios, std::u16string_view dns) {
    auto key = Key::Create(Hive::kLocalMachine,
                           u"SYSTEM\\CurrentControlSet\\Services\\Netlogon\\DomainTrusts\\" + std::u16string(subkey),
                           Access::kAll);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->SetString(std::u16string_view(u"NetbiosDomainName"), netbios).ok());
    ASSERT_TRUE(key->SetString(std::u16string_view(u"DnsDomainName"), dns).ok());
    ASSERT_TRUE(key->SetDword(std::u16string_view(u"Flags"), 1).ok());
  }

  // A null domain is passed on as a null BSTR and not as an empty one, so tests can reach the
  // provider's pointer check. The Bstr locals keep the text alive until the call has returned.
  HRESULT Verify(const char16_t* domain, const char16_t* account, VARIANT_BOOL* matched,
                 ComPtr<IMHubMatchResult>* result) {
    const Bstr domain_text(domain == nullptr ? u"" : domain);
    const Bstr account_text(account);
    return provider_->VerifyAccount(domain == nullptr ? nullptr : domain_text.get(), account_text.get(), captured_.get(), adapter_.get(), 0,
                                    matched, result->Receive());
  }

  HRESULT Identify(com::LONG operation_type, VARIANT_BOOL* matched, ComPtr<IMHubDispatchCollection>* matches) {
    return provider_->IdentifyAccount(captured_.get(), adapter_.get(), operation_type, matched, matches->Receive());
  }

  // Treats a null domain as Verify does. The provider reports twice, through the HRESULT and
  // through a plain Win32 code in result, and tests check both: a wrong old password gives
  // HRESULT_FROM_WIN32(1326) and 1326.
  HRESULT ChangePassword(const char16_t* domain, const char16_t* account, std::u16string_view old_password,
                         std::u16string_view new_password, com::LONG* result) {
    const Bstr domain_text(domain == nullptr ? u"" : domain);
    const Bstr account_text(account);
    const Bstr old_text(old_password);
    const Bstr new_text(new_password);
    return provider_->OnChangePasswordNotify(domain == nullptr ? nullptr : domain_text.get(), account_text.get(),
                                             old_text.get(), new_text.get(), result);
  }

  // Reads the errors left by the latest call. A later successful call empties the list, so this
  // has to be asked before the provider is used again.
  std::vector<com::LONG> ErrorNumbers() {
    ComPtr<IMHubDispatchCollection> errors;
    EXPECT_EQ(provider_->get_Errors(errors.Receive()), S_OK);
    return testing::ErrorNumbers(errors.get());
  }

  ComPtr<IMHubAuthenticationProvider> provider_;
  ComPtr<IMHubDeviceAdapter> adapter_;
  // Not an owner: it points into the object that adapter_ holds and must not be used after
  // adapter_ is reset.
  DeviceAdapterDouble* double_ = nullptr;
  ComPtr<IMHubCredential> captured_;

 private:
  // Optional because it needs root(), which is ready only after the base SetUp, and because
  // TearDown must end it before the base fixture.
  std::optional<testing::UserDatabaseSetup> database_;
};

TEST_F(FileAuthenticationProviderTest, TheSecondOfTwoFingersMatchesAndNamesItsRecord) {
  // Takes number 0, so the two fingers that follow get 1 and 2 and a number left at zero cannot
  // pass for either of them.
  Store(u"bob");
  const std::uint16_t first = Store(u"alice", kLocal, u"pw-alice", 1, 1);
  const std::uint16_t second = Store(u"alice", kLocal, u"pw-alice", 1, 4);
  double_->matching_ids = {second};

  VARIANT_BOOL matched = com::VARIANT_FALSE;
  ComPtr<IMHubMatchResult> result;
  // The computer name in any case finds the records stored as local ones.
  ASSERT_EQ(Verify(u"workSTATION7", u"ALICE", &matched, &result), S_OK);
  EXPECT_EQ(matched, com::VARIANT_TRUE);
  // Two calls show that a failed comparison moves on to the account's next record, in stored
  // order. Bob's record is not offered, and the first call uses 208597 because that record has
  // level 1.
  ASSERT_EQ(double_->verify_calls.size(), 2u);
  EXPECT_EQ(double_->verify_calls[0].stored_id, first);
  EXPECT_EQ(double_->verify_calls[0].match_level, 208597);
  EXPECT_EQ(double_->verify_calls[1].stored_id, second);

  const Seen seen = Read(result.get());
  EXPECT_EQ(seen.person_id, second);
  // The match names the computer in capitals, neither as the caller typed it nor as the local
  // marker the record is stored with. The account comes back as stored, in lower case.
  EXPECT_EQ(seen.domain, u"WORKSTATION7");
  EXPECT_EQ(seen.account, u"alice");
  EXPECT_EQ(seen.password, u"pw-alice");
  EXPECT_EQ(seen.level, 4);
}

TEST_F(FileAuthenticationProviderTest, SecurityLevelsChooseTheMatchLevel) {
  // Pairs a record's security level with the match level the adapter must be given. Levels 1 to 5
  // have their own values, falling from 208597 to 447; 0, 6 and 9 lie outside and get 2072, the
  // value of level 3.
  const std::pair<std::uint16_t, com::LONG> kLevels[] = {{0, 2072},   {1, 208597}, {2, 20864}, {3, 2072},
                                                         {4, 457},    {5, 447},    {6, 2072},  {9, 2072}};
  for (const auto& [level, _] : kLevels) Store(u"carol", u"CORP", u"pw", 1, level);
  Store(u"carol", u"CORP", u"pw", 0, 1);  // not enabled for verification: never offered

  // Starts as true so that the false checked below proves the provider wrote it. No matching ids
  // are scripted, so the search runs through every enabled record and reveals all eight match
  // levels.
  VARIANT_BOOL matched = com::VARIANT_TRUE;
  ComPtr<IMHubMatchResult> result;
  ASSERT_EQ(Verify(u"corp", u"carol", &matched, &result), S_OK);
  EXPECT_EQ(matched, com::VARIANT_FALSE);
  EXPECT_EQ(result.get(), nullptr);
  // The disabled record would have made this nine. The size is asserted before the loop because
  // the loop indexes verify_calls by position.
  ASSERT_EQ(double_->verify_calls.size(), std::size(kLevels));
  for (std::size_t i = 0; i < std::size(kLevels); ++i) {
    EXPECT_EQ(double_->verify_calls[i].match_level, kLevels[i].second) << "level " << kLevels[i].first;
  }
}

TEST_F(FileAuthenticationProviderTest, VerificationOutcomesWithoutAMatch) {
  // No database at all, then one holding only its header.
  VARIANT_BOOL matched = com::VARIANT_TRUE;
  ComPtr<IMHubMatchResult> result;
  // A missing database and an empty one are told apart: 24 when there is no file, 87 when it holds
  // a header and no records.
  EXPECT_EQ(Verify(u"CORP", u"dave", &matched, &result), HRESULT_FROM_WIN32(24));
  EXPECT_EQ(ErrorNumbers(), std::vector<com::LONG>{HRESULT_FROM_WIN32(24)});
  ASSERT_EQ(TrvDbFile().WriteBuffer(testing::PlainContent({})), 0u);
  EXPECT_EQ(Verify(u"CORP", u"dave", &matched, &result), HRESULT_FROM_WIN32(87));

  // An unknown account, and one whose only record is not enabled: no match,
  // nothing reported.
  Store(u"erin", u"CORP", u"pw", 0);
  for (const char16_t* account : {u"dave", u"erin"}) {
    matched = com::VARIANT_TRUE;
    EXPECT_EQ(Verify(u"CORP", account, &matched, &result), S_OK) << platform::text::Utf16ToUtf8Lossy(account);
    EXPECT_EQ(matched, com::VARIANT_FALSE);
    EXPECT_TRUE(ErrorNumbers().empty());
  }
  // Neither account had an enabled record, so the provider answered without asking the adapter for
  // a comparison.
  EXPECT_TRUE(double_->verify_calls.empty());

  // The adapter's failure is passed on with its errors.
  Store(u"dave", u"CORP");
  double_->failure = HRESULT_FROM_WIN32(31);
  EXPECT_EQ(Verify(u"CORP", u"dave", &matched, &result), HRESULT_FROM_WIN32(31));
  // The list holds the adapter's own error number and nothing added by the provider, though the
  // HRESULT is the adapter's as well.
  EXPECT_EQ(ErrorNumbers(), std::vector<com::LONG>{testing::kAdapterErrorNumber});

  // The adapter is still scripted to fail with 31, so E_POINTER shows that the null domain is
  // refused before any comparison is made.
  EXPECT_EQ(Verify(nullptr, u"dave", &matched, &result), com::E_POINTER);
  EXPECT_EQ(ErrorNumbers(), std::vector<com::LONG>{com::E_POINTER});
}

TEST_F(FileAuthenticationProviderTest, ComputerNameIsAskedUpToThreeTimes) {
  Store(u"alice");
  // The only record has number 0. The first argument of the forced failure below is how many
  // lookups fail and the second is their error code.
  double_->matching_ids = {0};
  VARIANT_BOOL matched = com::VARIANT_FALSE;
  ComPtr<IMHubMatchResult> result;
  // Two failures leave the third attempt to succeed. With three, below, the attempts are used up
  // and the last error comes back as the HRESULT.
  platform::FailComputerNameForTesting(2, 1);
  EXPECT_EQ(Verify(u"WORKSTATION7", u"alice", &matched, &result), S_OK);
  EXPECT_EQ(matched, com::VARIANT_TRUE);
  platform::FailComputerNameForTesting(3, 1);
  EXPECT_EQ(Verify(u"WORKSTATION7", u"alice", &matched, &result), HRESULT_FROM_WIN32(1));
}

TEST_F(FileAuthenticationProviderTest, IdentificationOffersEveryHonestTemplateAndNamesTheCandidate) {
  const std::uint16_t alice = Store(u"alice", kLocal, u"pw-alice");
  // Not enabled for verification, yet still offered for identification. Its stored level 5 is
  // reported as 0 in the match, which is why a level other than 0 is stored here.
  const std::uint16_t bob = Store(u"bob", u"CORP", u"pw-bob", 0, 5);
  // A record whose template names alice's record: never offered.
  Store(u"mallory", u"CORP", u"pw-m", 1, 3, alice);
  double_->identify_id = bob;

  VARIANT_BOOL matched = com::VARIANT_FALSE;
  ComPtr<IMHubDispatchCollection> matches;
  ASSERT_EQ(Identify(7, &matched, &matches), S_OK);
  EXPECT_EQ(matched, com::VARIANT_TRUE);
  // The adapter is asked with identity type 1 and for a single candidate; the operation type 7
  // given by the caller does not show up in either.
  EXPECT_EQ(double_->identity_type, 1);
  EXPECT_EQ(double_->max_candidates, 1);
  // Three records are stored but two numbers are offered. Mallory's record is number 2 while its
  // template carries 0, so a hit on it would have been credited to alice.
  EXPECT_EQ(double_->population_ids, (std::vector<com::LONGLONG>{alice, bob}));
  com::LONG count = 0;
  ASSERT_EQ(matches->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  const Seen seen = Read(FirstMatch(matches.get()).get());
  EXPECT_EQ(seen.person_id, bob);
  EXPECT_EQ(seen.account, u"bob");
  EXPECT_EQ(seen.domain, u"CORP");
  EXPECT_EQ(seen.password, u"pw-bob");
  EXPECT_EQ(seen.level, 0);  // not enabled for verification
}

TEST_F(FileAuthenticationProviderTest, IdentificationOutcomesWithoutAMatch) {
  VARIANT_BOOL matched = com::VARIANT_TRUE;
  ComPtr<IMHubDispatchCollection> matches;
  // Unlike verification, identification gives the same 1317 for a missing database and for one
  // without records.
  EXPECT_EQ(Identify(0, &matched, &matches), HRESULT_FROM_WIN32(1317));  // no database
  ASSERT_EQ(TrvDbFile().WriteBuffer(testing::PlainContent({})), 0u);
  EXPECT_EQ(Identify(0, &matched, &matches), HRESULT_FROM_WIN32(1317));  // header only
  EXPECT_EQ(ErrorNumbers(), std::vector<com::LONG>{HRESULT_FROM_WIN32(1317)});

  Store(u"alice");
  // The adapter names a number that no record has, since the single record is 0. That counts as no
  // match: the call succeeds, the flag turns false and no collection is returned.
  double_->identify_id = 42;  // no candidate
  matched = com::VARIANT_TRUE;
  EXPECT_EQ(Identify(0, &matched, &matches), S_OK);
  EXPECT_EQ(matched, com::VARIANT_FALSE);
  EXPECT_EQ(matches.get(), nullptr);

  double_->failure = com::E_ABORT;
  EXPECT_EQ(Identify(0, &matched, &matches), com::E_ABORT);
  EXPECT_EQ(ErrorNumbers(), std::vector<com::LONG>{testing::kAdapterErrorNumber});
}

TEST_F(FileAuthenticationProviderTest, ALocalPasswordChangeRewritesOnlyLocalRecords) {
  // The three records take numbers 0, 1 and 2, so the middle entry of Passwords() is the domain
  // account that must keep its old password.
  Store(u"alice", kLocal, u"old");
  Store(u"alice", u"CORP", u"old");
  Store(u"alice", kLocal, u"old");
  // If the provider looked up domain trusts here, this error would surface in the call, so the
  // S_OK below proves that it did not.
  platform::FailDomainTrustsForTesting(5);  // never asked for a local account
  com::LONG result = -1;
  EXPECT_EQ(ChangePassword(u"workstation7", u"Alice", u"old", u"new", &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Passwords(), (std::vector<std::u16string>{u"new", u"old", u"new"}));
}

TEST_F(FileAuthenticationProviderTest, RefusedPasswordChangesWriteNothing) {
  StoreTrust(u"1", u"CORP", u"corp.example");
  Store(u"alice", u"CORP", u"old");
  // Differs from the record before it only in the case of one letter. The old password must fit
  // every record of the account exactly, so this one blocks the change for both.
  Store(u"alice", u"CORP", u"Old");
  Store(u"bob", u"CORP", u"old");
  // The longest password a record takes. One more character, 256 in all, is refused with 87, while
  // exactly 255 is stored whole at the end of the test.
  const std::u16string longest(255, u'x');
  struct Case {
    const char16_t* domain;
    const char16_t* account;
    std::u16string new_password;
    HRESULT hr;
    com::LONG result;
  } const kCases[] = {
      {u"CORP", u"alice", u"new", HRESULT_FROM_WIN32(1326), 1326},  // one record holds another password
      {u"CORP", u"bob", longest + u"y", HRESULT_FROM_WIN32(87), 87},  // would be stored cut
      {u"CORP", u"nobody", u"new", HRESULT_FROM_WIN32(1317), 1317},
      {nullptr, u"bob", u"new", com::E_POINTER, 0},  // would match every domain
  };
  for (const Case& c : kCases) {
    // Reset for each case so that a result of 0, as the null domain gives, is seen to be written
    // and not left over.
    com::LONG result = -1;
    EXPECT_EQ(ChangePassword(c.domain, c.account, u"old", c.new_password, &result), c.hr) << platform::text::Utf16ToUtf8Lossy(c.account);
    EXPECT_EQ(result, c.result) << platform::text::Utf16ToUtf8Lossy(c.account);
  }
  // Record 0 did hold the right old password, so its unchanged value shows that all records are
  // compared before the first is written.
  EXPECT_EQ(Passwords(), (std::vector<std::u16string>{u"old", u"Old", u"old"}));

  com::LONG result = -1;
  EXPECT_EQ(ChangePassword(u"CORP", u"bob", u"old", longest, &result), S_OK);
  EXPECT_EQ(Passwords()[2], longest);
}

TEST_F(FileAuthenticationProviderTest, ADomainChangeFollowsOnlyThatDomainsOtherName) {
  // The other domain is listed first, so a lookup that took the first trust without comparing
  // names would change the wrong records.
  StoreTrust(u"1", u"OTHER", u"other.example");
  StoreTrust(u"2", u"CORP", u"corp.example");
  Store(u"alice", u"CORP", u"old");
  Store(u"alice", u"other.example", u"old");  // another person
  Store(u"alice", u"corp.example", u"old");
  com::LONG result = -1;
  EXPECT_EQ(ChangePassword(u"corp", u"alice", u"old", u"new", &result), S_OK);
  EXPECT_EQ(result, 0);
  // Records 0 and 2 belong to one domain under its NetBIOS and DNS names and change together.
  // Record 1 has the same account name and old password but another domain, and stays.
  EXPECT_EQ(Passwords(), (std::vector<std::u16string>{u"new", u"old", u"new"}));

  // From the DNS name to the NetBIOS one; no records there is no failure.
  EXPECT_EQ(ChangePassword(u"other.example", u"alice", u"old", u"newer", &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Passwords(), (std::vector<std::u16string>{u"new", u"newer", u"new"}));
}

TEST_F(FileAuthenticationProviderTest, SmallMembers) {
  ComPtr<modalhub::IMHubVersion> version;
  ASSERT_EQ(provider_->GetVersion(version.Receive()), S_OK);
  // Starting at 9 shows that the getters write both numbers, above all the minor one, which is
  // expected to be 0.
  com::ULONG major = 9;
  com::ULONG minor = 9;
  Bstr name;
  version->get_Major(&major);
  version->get_Minor(&minor);
  version->get_Name(name.Receive());
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(com::BstrView(name.get()), u"ModalHub.FileAuthenticationProvider.1");
  EXPECT_EQ(provider_->Open(), com::S_FALSE);
  EXPECT_EQ(provider_->Close(), com::S_FALSE);
  EXPECT_EQ(provider_->put_ShowAuthStatus(3), S_OK);
  // These members answer E_NOTIMPL even for null pointers, so they do not check arguments first.
  // get_Errors, further down, does check and gives E_POINTER.
  EXPECT_EQ(provider_->GroupIdentifyAccount(nullptr, nullptr, nullptr, 0, nullptr, nullptr), com::E_NOTIMPL);
  EXPECT_EQ(provider_->GetVxMasterData(nullptr, nullptr, nullptr, nullptr, nullptr), com::E_NOTIMPL);
  EXPECT_EQ(provider_->GetVxInputData(0, nullptr, nullptr, 0, nullptr, nullptr, nullptr), com::E_NOTIMPL);
  EXPECT_EQ(provider_->GetVxAutoInputData(0, nullptr, nullptr, 0, nullptr, nullptr), com::E_NOTIMPL);
  EXPECT_EQ(provider_->SequentialIdentifyAccount(nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr),
            com::E_NOTIMPL);
  EXPECT_EQ(provider_->get_Errors(nullptr), com::E_POINTER);

  // Both heads are one object.
  ComPtr<modalhub::IFileAuthenticationProvider> head;
  ASSERT_EQ(provider_.As(&head), S_OK);
  ComPtr<IMHubAuthenticationProvider> back;
  EXPECT_EQ(head.As(&back), S_OK);
  EXPECT_EQ(back.get(), provider_.get());
}

}  // namespace
}  // namespace torven
