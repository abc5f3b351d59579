/*
 * Drives logon, unlock and password change through the LSA calls, against local and domain
 * accounts stored under the fixture's machine root. Submit packs the credentials and passes them
 * to LsaLogonUser; the tests then compare the status pair and look at the resulting session.
 * Session state lasts from one call to the next within a test, so an unlock works only after a
 * logon and a lock, and a logoff clears the way for another round.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "platform/text.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::lsa {
namespace {

constexpr std::uint32_t kQuickHashIterations = 1000;

// A workgroup machine with local accounts in each state, the machine key
// written, and one LSA connection.
class LsaLogonTest : public testing::MachineRootTest {
 protected:
  LsaLogonTest() {
    registry::SetMachineWriteAllowedForTesting(true);
    // Set before the first Add, so that it is in force when the accounts' passwords are stored.
    SetPasswordHashIterationsForTesting(kQuickHashIterations);
    EXPECT_TRUE(WriteCredentialKey().ok());
    Add(u"alice", 0);
    Add(u"bert", 0);
    Add(u"dora", kAccountDisabled);
    Add(u"lena", kAccountLockedOut);
    Add(u"eric", kAccountPasswordExpired);
    Add(u"mona", kAccountMustChangePassword);
    Add(u"nils", kAccountNoInteractiveLogon);
    EXPECT_EQ(LsaConnectUntrusted(&lsa_), STATUS_SUCCESS);
  }
  ~LsaLogonTest() override {
    // The connection must still be open here, so a test that needs a closed handle opens and
    // closes one of its own.
    EXPECT_EQ(LsaDeregisterLogonProcess(lsa_), STATUS_SUCCESS);
    registry::SetMachineWriteAllowedForTesting(std::nullopt);
    SetPasswordHashIterationsForTesting(0);
  }

  // The accounts made here share one password and belong to the local computer, so differing
  // answers for them come from their flags.
  static void Add(std::u16string_view name, std::uint32_t flags) {
    EXPECT_TRUE(AddAccount(Account{u".", std::u16string(name), u"", flags}, u"right").ok());
  }

  static std::u16string Protect(std::u16string_view plain) {
    const std::u16string text(plain);
    // A buffer of fixed size replaces the size query. The returned string is built up to the
    // terminator that the call writes.
    char16_t out[256] = {};
    DWORD size = 256;
    EXPECT_TRUE(CredProtectW(0, text.c_str(), static_cast<DWORD>(text.size() + 1), out, &size, nullptr));
    return out;
  }

  // The status is the return value of LsaLogonUser, the substatus narrows it down, and the id
  // names the logon on success.
  struct Answer {
    NTSTATUS status;
    NTSTATUS substatus;
    LUID id;
  };
  // Derives the logon type from the message type, because LsaLogonUser refuses a pair that does
  // not match. The password is packed as given, so a test decides whether it goes in plain or
  // protected.
  Answer Submit(KERB_LOGON_SUBMIT_TYPE type, std::u16string domain, std::u16string user,
                std::u16string_view password) {
    KerbLogon logon{type, std::move(domain), std::move(user), SecureU16String(password)};
    auto block = PackKerbLogon(logon);
    EXPECT_TRUE(block.ok());
    // Both start as STATUS_UNSUCCESSFUL, so a substatus that the call leaves unwritten cannot pass
    // for the STATUS_SUCCESS several tests expect.
    Answer answer{STATUS_UNSUCCESSFUL, STATUS_UNSUCCESSFUL, {}};
    answer.status = LsaLogonUser(lsa_, type == KerbWorkstationUnlockLogon ? Unlock : Interactive,
                                 kNegotiatePackageId, block->data(), static_cast<ULONG>(block->size()), &answer.id,
                                 &answer.substatus);
    return answer;
  }

  LSA_HANDLE lsa_ = 0;
};

TEST_F(LsaLogonTest, AccountStatesAnswerWithTheirStatusAndSubstatus) {
  struct Case {
    const char16_t* user;
    const char16_t* password;
    NTSTATUS status;
    NTSTATUS substatus;
  };
  // An unknown name and an empty one answer just like a wrong password, so the caller cannot learn
  // which accounts exist. An expired or disabled account shares one status and is told apart by
  // the substatus; the last three states have a status of their own and leave the substatus at
  // success.
  const Case cases[] = {
      {u"alice", u"right", STATUS_SUCCESS, STATUS_SUCCESS},
      {u"alice", u"wrong", STATUS_LOGON_FAILURE, STATUS_WRONG_PASSWORD},
      {u"nobody", u"right", STATUS_LOGON_FAILURE, STATUS_WRONG_PASSWORD},
      {u"", u"", STATUS_LOGON_FAILURE, STATUS_WRONG_PASSWORD},
      {u"eric", u"right", STATUS_ACCOUNT_RESTRICTION, STATUS_PASSWORD_EXPIRED},
      {u"dora", u"right", STATUS_ACCOUNT_RESTRICTION, STATUS_ACCOUNT_DISABLED},
      {u"mona", u"right", STATUS_PASSWORD_MUST_CHANGE, STATUS_SUCCESS},
      {u"lena", u"right", STATUS_ACCOUNT_LOCKED_OUT, STATUS_SUCCESS},
      {u"nils", u"right", STATUS_LOGON_TYPE_NOT_GRANTED, STATUS_SUCCESS},
  };
  for (const Case& c : cases) {
    for (bool protect : {false, true}) {
      // An empty password stays as it is in both passes. The others are tried plain and then
      // protected, and must give the same answer.
      const std::u16string password = protect && *c.password != u'\0' ? Protect(c.password) : c.password;
      const Answer answer = Submit(KerbInteractiveLogon, u".", c.user, password);
      EXPECT_EQ(answer.status, c.status) << text::Utf16ToUtf8Lossy(c.user) << (protect ? " protected" : "");
      EXPECT_EQ(answer.substatus, c.substatus) << text::Utf16ToUtf8Lossy(c.user);
    }
  }
}

TEST_F(LsaLogonTest, LogonOpensTheSessionAndOnlyItsUserUnlocksItOnceLocked) {
  // The string is built from the length that the call returns, not from the terminator.
  const std::u16string computer = [] {
    char16_t name[16] = {};
    std::uint32_t size = 16;
    EXPECT_EQ(GetComputerNameW(name, &size), kSuccess);
    return std::u16string(name, size);
  }();
  EXPECT_EQ(Submit(KerbWorkstationUnlockLogon, u".", u"alice", u"right").status, STATUS_NO_SUCH_LOGON_SESSION)
      << "nothing to unlock before a logon";

  // Names the computer instead of "." and writes the user in capitals. Both must lead to the same
  // local account, and the session keeps the account's own spelling.
  const Answer logon = Submit(KerbInteractiveLogon, computer, u"ALICE", Protect(u"right"));
  ASSERT_EQ(logon.status, STATUS_SUCCESS);
  auto session = QueryLogonSession(CurrentSessionId());
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->user, u"alice");
  EXPECT_EQ(session->logon_id, logon.id);
  EXPECT_FALSE(session->locked);
  // A session exists by now, but an unlock still finds nothing to act on until it is locked, and
  // gives the same status as with no session at all.
  EXPECT_EQ(Submit(KerbWorkstationUnlockLogon, u".", u"alice", u"right").status, STATUS_NO_SUCH_LOGON_SESSION)
      << "not locked";

  ASSERT_TRUE(LockWorkstation(CurrentSessionId()).ok());
  // The password is right for bert, but the lock is alice's. He gets the same status as a wrong
  // password, and neither attempt may lift the lock.
  const Answer other = Submit(KerbWorkstationUnlockLogon, u".", u"bert", Protect(u"right"));
  EXPECT_EQ(other.status, STATUS_LOGON_FAILURE);
  EXPECT_EQ(Submit(KerbWorkstationUnlockLogon, u".", u"alice", u"wrong").status, STATUS_LOGON_FAILURE);
  EXPECT_TRUE(QueryLogonSession(CurrentSessionId())->locked);

  // The domain is empty and the user text carries it instead, so ".\alice" has to be split before
  // the user is compared with the one who locked.
  const Answer unlock = Submit(KerbWorkstationUnlockLogon, u"", u".\\alice", Protect(u"right"));
  EXPECT_EQ(unlock.status, STATUS_SUCCESS);
  EXPECT_EQ(unlock.id, logon.id) << "the same logon goes on";
  EXPECT_FALSE(QueryLogonSession(CurrentSessionId())->locked);

  ASSERT_TRUE(Logoff(CurrentSessionId()).ok());
  EXPECT_FALSE(QueryLogonSession(CurrentSessionId()).has_value());
  // Logoff removed the session, so there is nothing left to lock and the call reports an error.
  EXPECT_EQ(LockWorkstation(CurrentSessionId()).error(), 1168u);
}

// Two accounts of one name, in the domain and on this computer, are two
// people: each logon's lock is lifted only by its own account.
TEST_F(LsaLogonTest, AnUnlockMustNameTheLockingUsersDomain) {
  ASSERT_TRUE(SetPrimaryDomain(PrimaryDomain{u"CORP", u"corp.example", u"S-1-5-21-1-2-3"}).ok());
  ASSERT_TRUE(AddAccount(Account{u"CORP", u"bob", u"", 0}, u"corp-secret").ok());
  Add(u"bob", 0);
  struct Bob {
    const char16_t* domain;
    const char16_t* password;
  };
  // Each entry holds a password that is valid for its own account, so a refusal below rests on who
  // is asking and not on what was typed.
  const Bob corp{u"CORP", u"corp-secret"}, local{u".", u"right"};
  struct Case {
    Bob locker, other;
  };
  // Both directions are run, since a comparison by name alone would fail in each, whichever
  // account holds the lock.
  for (const Case& c : {Case{corp, local}, Case{local, corp}}) {
    SCOPED_TRACE(text::Utf16ToUtf8Lossy(c.locker.domain));
    ASSERT_EQ(Submit(KerbInteractiveLogon, c.locker.domain, u"bob", c.locker.password).status, STATUS_SUCCESS);
    ASSERT_TRUE(LockWorkstation(CurrentSessionId()).ok());
    EXPECT_EQ(Submit(KerbWorkstationUnlockLogon, c.other.domain, u"bob", Protect(c.other.password)).status,
              STATUS_LOGON_FAILURE)
        << "the other bob, with his own password";
    EXPECT_TRUE(QueryLogonSession(CurrentSessionId())->locked);
    EXPECT_EQ(Submit(KerbWorkstationUnlockLogon, c.locker.domain, u"bob", c.locker.password).status,
              STATUS_SUCCESS);
    // The next pass logs on the other account, so this session has to be gone first.
    ASSERT_TRUE(Logoff(CurrentSessionId()).ok());
  }
}

TEST_F(LsaLogonTest, SessionsAreKeptApart) {
  {
    // Makes session 2 the current one until the end of the block. Its logon outlives the scope,
    // and the later logon in the console session must not replace it.
    ScopedSession remote(2);
    ASSERT_EQ(Submit(KerbInteractiveLogon, u".", u"bert", u"right").status, STATUS_SUCCESS);
  }
  ASSERT_EQ(Submit(KerbInteractiveLogon, u".", u"alice", u"right").status, STATUS_SUCCESS);
  EXPECT_EQ(QueryLogonSession(2)->user, u"bert");
  EXPECT_EQ(QueryLogonSession(kConsoleSessionId)->user, u"alice");
}

TEST_F(LsaLogonTest, WrongPackageTypeOrPasswordFormIsRefusedBeforeAnyCheck) {
  KerbLogon logon{KerbInteractiveLogon, u".", u"alice", u"right"};
  auto block = PackKerbLogon(logon);
  ASSERT_TRUE(block.ok());
  LUID id{};
  NTSTATUS substatus = 0;
  const auto size = static_cast<ULONG>(block->size());
  // Each of these four calls has one wrong argument: the package, a logon type that does not fit
  // the packed message, a null buffer, and a handle that was not given out.
  EXPECT_EQ(LsaLogonUser(lsa_, Interactive, 99, block->data(), size, &id, &substatus), STATUS_NO_SUCH_PACKAGE);
  EXPECT_EQ(LsaLogonUser(lsa_, Unlock, kNegotiatePackageId, block->data(), size, &id, &substatus),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(LsaLogonUser(lsa_, Interactive, kNegotiatePackageId, nullptr, size, &id, &substatus),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(LsaLogonUser(lsa_ + 1000, Interactive, kNegotiatePackageId, block->data(), size, &id, &substatus),
            STATUS_INVALID_HANDLE);
  // The text has the marker but cannot be unprotected, so it is refused as malformed and not
  // counted as a wrong password.
  EXPECT_EQ(Submit(KerbInteractiveLogon, u".", u"alice", u"@@TRV1AAAA").status, STATUS_INVALID_PARAMETER);
  auto attempts = LogonAttemptCount();
  ASSERT_TRUE(attempts.ok());
  EXPECT_EQ(*attempts, 0u) << "no password was checked";
}

TEST_F(LsaLogonTest, PackedPasswordChangeChecksTheOldPasswordAndClearsExpiry) {
  // Sends one change request for eric and returns the package's own answer. The return value of
  // the call says only that the request was delivered; whether the password changed is in the
  // protocol status.
  const auto change = [&](const char16_t* old_password, const char16_t* new_password) {
    const std::u16string old_text = Protect(old_password);
    const std::u16string new_text = Protect(new_password);
    auto block = PackKerbChangePassword(
        KerbChangePassword{u".", u"eric", SecureU16String(old_text), SecureU16String(new_text)});
    EXPECT_TRUE(block.ok());
    NTSTATUS protocol = STATUS_UNSUCCESSFUL;
    // Starts as a non-null pointer with a length of 1, so that the checks below show the call
    // clearing both.
    void* returned = &protocol;
    ULONG returned_length = 1;
    EXPECT_EQ(LsaCallAuthenticationPackage(lsa_, kNegotiatePackageId, block->data(),
                                           static_cast<ULONG>(block->size()), &returned, &returned_length, &protocol),
              STATUS_SUCCESS);
    EXPECT_EQ(returned, nullptr);
    EXPECT_EQ(returned_length, 0u);
    return protocol;
  };
  EXPECT_EQ(change(u"wrong", u"fresh"), STATUS_WRONG_PASSWORD);
  // The failed change must leave the account as it was: the old password is still known, and still
  // expired.
  EXPECT_EQ(Submit(KerbInteractiveLogon, u".", u"eric", u"right").substatus, STATUS_PASSWORD_EXPIRED);
  // An expired password may still be used to change itself, though it no longer logs on.
  EXPECT_EQ(change(u"right", u"fresh"), STATUS_SUCCESS);
  EXPECT_EQ(Submit(KerbInteractiveLogon, u".", u"eric", u"fresh").status, STATUS_SUCCESS);

  KerbLogon logon{KerbInteractiveLogon, u".", u"eric", u"fresh"};
  // This is a well-formed logon message, not a change. It fails in the return value itself, unlike
  // a wrong old password, which shows only in the protocol status.
  auto not_a_change = PackKerbLogon(logon);
  NTSTATUS protocol = STATUS_SUCCESS;
  EXPECT_EQ(LsaCallAuthenticationPackage(lsa_, kNegotiatePackageId, not_a_change->data(),
                                         static_cast<ULONG>(not_a_change->size()), nullptr, nullptr, &protocol),
            STATUS_INVALID_PARAMETER);
}

TEST_F(LsaLogonTest, NegotiateIsTheOnlyPackage) {
  ULONG package = 0;
  char negotiate[] = "Negotiate";
  // Length leaves out the terminator and the maximum includes it: 9 and 10 for "Negotiate".
  LSA_STRING name{9, 10, negotiate};
  EXPECT_EQ(LsaLookupAuthenticationPackage(lsa_, &name, &package), STATUS_SUCCESS);
  EXPECT_EQ(package, kNegotiatePackageId);
  char kerberos[] = "Kerberos";
  LSA_STRING other{8, 9, kerberos};
  EXPECT_EQ(LsaLookupAuthenticationPackage(lsa_, &other, &package), STATUS_NO_SUCH_PACKAGE);
  // A length of 12 exceeds the maximum of 10, so the string is refused as malformed before its
  // text can count.
  LSA_STRING broken{12, 10, negotiate};
  EXPECT_EQ(LsaLookupAuthenticationPackage(lsa_, &broken, &package), STATUS_INVALID_PARAMETER);
  LSA_HANDLE closed = 0;
  ASSERT_EQ(LsaConnectUntrusted(&closed), STATUS_SUCCESS);
  ASSERT_EQ(LsaDeregisterLogonProcess(closed), STATUS_SUCCESS);
  // The name is valid, so the error comes from the handle, which ended with the deregistration.
  EXPECT_EQ(LsaLookupAuthenticationPackage(closed, &name, &package), STATUS_INVALID_HANDLE);
}

TEST_F(LsaLogonTest, PrimaryDomainPolicyNamesTheDomainAndItsSidOrNothing) {
  // Opens the policy, reads the domain and closes it again, as a pair of name and SID text. A
  // missing SID is a null pointer and becomes "(none)".
  const auto query = [] {
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE policy = 0;
    EXPECT_EQ(LsaOpenPolicy(nullptr, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy), STATUS_SUCCESS);
    void* buffer = nullptr;
    EXPECT_EQ(LsaQueryInformationPolicy(policy, PolicyPrimaryDomainInformation, &buffer), STATUS_SUCCESS);
    const auto* info = static_cast<POLICY_PRIMARY_DOMAIN_INFO*>(buffer);
    // Length is in bytes, hence the division by two. Both texts are copied here because the
    // structure belongs to the buffer that is freed next.
    std::pair<std::u16string, std::u16string> found{
        std::u16string(info->Name.Buffer, info->Name.Length / 2), info->Sid ? info->Sid : u"(none)"};
    LsaFreeMemory(buffer);
    EXPECT_EQ(LsaClose(policy), STATUS_SUCCESS);
    // The second close must fail, which shows that the first one really ended the handle.
    EXPECT_EQ(LsaClose(policy), STATUS_INVALID_HANDLE);
    return found;
  };
  // Having no domain is not an error: the query succeeds with an empty name and no SID.
  EXPECT_EQ(query(), std::make_pair(std::u16string(), std::u16string(u"(none)")));
  ASSERT_TRUE(SetPrimaryDomain(PrimaryDomain{u"CORP", u"corp.example", u"S-1-5-21-7"}).ok());
  EXPECT_EQ(query(), std::make_pair(std::u16string(u"CORP"), std::u16string(u"S-1-5-21-7")));
}

}  // namespace
}  // namespace torven::platform::lsa
