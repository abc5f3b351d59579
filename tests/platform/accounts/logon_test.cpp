/*
 * Checks password logons and the upkeep of accounts: which name forms reach an account, which
 * error each account state gives, and who may change the store. The fixture adds one account per
 * state, all with the same password, so a test needs to vary only the name, the password or the
 * logon type. Each successful logon yields a token that counts as open until it is closed, and the
 * table test follows that count round by round. Changes need the machine-write switch that the
 * fixture turns on, while logging on does not.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/accounts.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

// Sanitizer builds make every round slow; the count is not what is tested.
constexpr std::uint32_t kQuickHashIterations = 1000;

// A machine in domain CORP (corp.example) that trusts FAR, which does not
// answer; local accounts in each state, and a domain account with a UPN.
class LogonTest : public testing::MachineRootTest {
 protected:
  // Writing has to be allowed first, since the domain and account calls are refused without it.
  // carol can be added although FAR does not answer: reaching the domain matters at logon, not
  // when the store is filled.
  LogonTest() {
    registry::SetMachineWriteAllowedForTesting(true);
    SetPasswordHashIterationsForTesting(kQuickHashIterations);
    EXPECT_TRUE(SetPrimaryDomain(PrimaryDomain{u"CORP", u"corp.example", u"S-1-5-21-1-2-3"}).ok());
    EXPECT_TRUE(AddDomainTrust(DomainTrust{u"FAR", u"far.example", 0x20}, /*unreachable=*/true).ok());
    Add(u".", u"alice", 0);
    Add(u".", u"dora", kAccountDisabled);
    Add(u".", u"lena", kAccountLockedOut);
    Add(u".", u"eric", kAccountPasswordExpired);
    Add(u".", u"mona", kAccountMustChangePassword);
    Add(u".", u"nils", kAccountNoInteractiveLogon);
    EXPECT_TRUE(AddAccount(Account{u"CORP", u"bob", u"bob@corp.example", 0}, u"right").ok());
    Add(u"FAR", u"carol", 0);
  }
  // Both settings outlive the object, so they are put back for the next test.
  ~LogonTest() override {
    registry::SetMachineWriteAllowedForTesting(std::nullopt);
    SetPasswordHashIterationsForTesting(0);
  }

  // Adds without a principal name, which is why the constructor adds bob by a direct call.
  static void Add(std::u16string_view domain, std::u16string_view name, std::uint32_t flags) {
    EXPECT_TRUE(AddAccount(Account{std::u16string(domain), std::u16string(name), u"", flags}, u"right").ok());
  }

  static std::u16string ComputerName() {
    char16_t name[16] = {};
    std::uint32_t size = 16;
    EXPECT_EQ(GetComputerNameW(name, &size), kSuccess);
    return std::u16string(name, size);
  }
};

// Raw pointers, so that a row can pass a null domain as well as an empty one.
struct LogonCase {
  const char16_t* user;
  const char16_t* domain;
  const char16_t* password;
  std::uint32_t type;
  Win32Error expected;
};

TEST_F(LogonTest, NameFormsAndAccountStatesGiveWindowsResultsAndEveryTokenIsCounted) {
  const std::u16string computer = ComputerName();
  // The rows show the order of the checks. A lockout is reported even for a wrong password, but a
  // disabled account is admitted to only when the password is right: dora with "wrong" gets the
  // plain logon failure. Unlock is refused like an interactive logon for nils, and a network logon
  // is not. One row points into computer, which must outlive the table.
  const LogonCase cases[] = {
      {u"alice", u".", u"right", LOGON32_LOGON_INTERACTIVE, kSuccess},
      {u"ALICE", computer.c_str(), u"right", LOGON32_LOGON_INTERACTIVE, kSuccess},
      {u"alice", u"", u"right", LOGON32_LOGON_INTERACTIVE, kSuccess},
      {u"alice", nullptr, u"right", LOGON32_LOGON_UNLOCK, kSuccess},
      {u"bob", u"corp", u"right", LOGON32_LOGON_INTERACTIVE, kSuccess},
      {u"bob", u"corp.example", u"right", LOGON32_LOGON_INTERACTIVE, kSuccess},
      {u"bob@corp.example", u"", u"right", LOGON32_LOGON_INTERACTIVE, kSuccess},
      {u"CORP\\bob", u"", u"right", LOGON32_LOGON_INTERACTIVE, kSuccess},
      {u"bob", u"", u"right", LOGON32_LOGON_INTERACTIVE, kSuccess},  // primary domain after local
      {u"alice", u".", u"Right", LOGON32_LOGON_INTERACTIVE, kErrorLogonFailure},
      {u"alice", u".", u"", LOGON32_LOGON_INTERACTIVE, kErrorLogonFailure},
      {u"nobody", u".", u"right", LOGON32_LOGON_INTERACTIVE, kErrorLogonFailure},
      {u"alice", u"ELSEWHERE", u"right", LOGON32_LOGON_INTERACTIVE, kErrorLogonFailure},
      {u"bob", u".", u"right", LOGON32_LOGON_INTERACTIVE, kErrorLogonFailure},
      {u"lena", u".", u"wrong", LOGON32_LOGON_INTERACTIVE, kErrorAccountLockedOut},
      {u"dora", u".", u"right", LOGON32_LOGON_INTERACTIVE, kErrorAccountDisabled},
      {u"dora", u".", u"wrong", LOGON32_LOGON_INTERACTIVE, kErrorLogonFailure},
      {u"eric", u".", u"right", LOGON32_LOGON_INTERACTIVE, kErrorPasswordExpired},
      {u"mona", u".", u"right", LOGON32_LOGON_INTERACTIVE, kErrorPasswordMustChange},
      {u"nils", u".", u"right", LOGON32_LOGON_INTERACTIVE, kErrorLogonTypeNotGranted},
      {u"nils", u".", u"right", LOGON32_LOGON_UNLOCK, kErrorLogonTypeNotGranted},
      {u"nils", u".", u"right", LOGON32_LOGON_NETWORK, kSuccess},
      {u"carol", u"far.example", u"right", LOGON32_LOGON_INTERACTIVE, kErrorNoLogonServers},
      {u"alice", u".", u"right", 9, kErrorInvalidParameter},
  };
  for (const LogonCase& c : cases) {
    SCOPED_TRACE(std::string(c.user, c.user + std::char_traits<char16_t>::length(c.user)));
    LogonToken token;
    EXPECT_EQ(LogonUserW(c.user, c.domain, c.password, c.type, LOGON32_PROVIDER_DEFAULT, &token), c.expected);
    EXPECT_EQ(token.valid(), c.expected == kSuccess);
    // A refused logon must leave no token behind. The close below brings the count back to zero,
    // so each round starts from there.
    EXPECT_EQ(OpenLogonTokenCount().value(), c.expected == kSuccess ? 1u : 0u);
    token.Close();
    EXPECT_EQ(OpenLogonTokenCount().value(), 0u);
  }
  // The table has 24 rows, so 23 attempts are expected. Refused logons count too, even the one
  // whose domain does not answer.
  EXPECT_EQ(LogonAttemptCount().value(), std::size(cases) - 1);  // the bad logon type checks nothing
}

TEST_F(LogonTest, PasswordChangeNeedsTheOldPasswordAndClearsTheDemandForIt) {
  EXPECT_EQ(ChangePassword(u".", u"mona", u"wrong", u"new"), kErrorInvalidPassword);
  // Says outright that the account is unknown, whereas a logon with the same name gives only the
  // general failure.
  EXPECT_EQ(ChangePassword(u".", u"nobody", u"right", u"new"), kErrorUserNotFound);
  EXPECT_EQ(ChangePassword(u".", u"mona", u"right", u"new"), kSuccess);
  LogonToken token;
  EXPECT_EQ(LogonUserW(u"mona", u".", u"right", LOGON32_LOGON_INTERACTIVE, 0, &token), kErrorLogonFailure);
  // Succeeds only if the change also cleared the flag; otherwise mona would still be told to
  // change her password.
  EXPECT_EQ(LogonUserW(u"mona", u".", u"new", LOGON32_LOGON_INTERACTIVE, 0, &token), kSuccess);
  EXPECT_EQ(ChangePassword(u"", u"bob@corp.example", u"right", u"other"), kSuccess);
  EXPECT_EQ(LogonUserW(u"bob", u"CORP", u"other", LOGON32_LOGON_INTERACTIVE, 0, &token), kSuccess);
}

TEST_F(LogonTest, AccountsAreCheckedOnAddAndListedWithoutTheirPasswords) {
  EXPECT_EQ(AddAccount(Account{u".", u"ALICE", u"", 0}, u"x").error(), kErrorUserExists);
  // The account name is new, but the principal name is already bob's in another letter case, and
  // it has to be unique.
  EXPECT_EQ(AddAccount(Account{u"CORP", u"robert", u"BOB@corp.example", 0}, u"x").error(), kErrorUserExists);
  // Refused in turn: an empty name, the two characters that separate a name from its domain, an
  // empty domain where "." is required, and a flag bit that is not accepted.
  for (const Account& bad : {Account{u".", u"", u"", 0}, Account{u".", u"a\\b", u"", 0},
                             Account{u".", u"a@b", u"", 0}, Account{u"", u"x", u"", 0},
                             Account{u".", u"x", u"", 0x20}}) {
    EXPECT_EQ(AddAccount(bad, u"x").error(), kErrorInvalidParameter);
  }
  EXPECT_EQ(SetAccountFlags(u".", u"nobody", 0).error(), kErrorUserNotFound);
  // Flags are replaced as a whole, so 0 enables dora again, and the logon below depends on it.
  EXPECT_TRUE(SetAccountFlags(u".", u"dora", 0).ok());
  EXPECT_TRUE(SetAccountPassword(u".", u"dora", u"reset").ok());
  LogonToken token;
  EXPECT_EQ(LogonUserW(u"dora", u".", u"reset", LOGON32_LOGON_INTERACTIVE, 0, &token), kSuccess);
  EXPECT_TRUE(RemoveAccount(u".", u"dora").ok());
  EXPECT_EQ(RemoveAccount(u".", u"dora").error(), kErrorUserNotFound);

  auto listed = ListAccounts();
  ASSERT_TRUE(listed.ok());
  // The fixture adds eight accounts and dora is gone, which leaves seven; the refused additions
  // left no trace. Five are local, at positions 0 to 4, so bob is at 5.
  ASSERT_EQ(listed->size(), 7u);
  EXPECT_EQ(listed->front().domain, u".");
  const Account& bob = listed->at(5);  // ".", then CORP, then FAR
  EXPECT_EQ(bob.name, u"bob");
  EXPECT_EQ(bob.upn, u"bob@corp.example");
}

TEST_F(LogonTest, OnlyAProcessThatMayWriteMachineSettingsChangesAccounts) {
  // Switched off only now, because the fixture needed it to fill the store.
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(AddAccount(Account{u".", u"zed", u"", 0}, u"x").error(), kErrorAccessDenied);
  EXPECT_EQ(SetAccountPassword(u".", u"alice", u"x").error(), kErrorAccessDenied);
  EXPECT_EQ(SetAccountFlags(u".", u"alice", kAccountDisabled).error(), kErrorAccessDenied);
  EXPECT_EQ(RemoveAccount(u".", u"alice").error(), kErrorAccessDenied);
  EXPECT_EQ(ChangePassword(u".", u"alice", u"right", u"x"), kErrorAccessDenied);
  EXPECT_EQ(SetPrimaryDomain(std::nullopt).error(), kErrorAccessDenied);
  LogonToken token;
  // Logging on is still possible without write permission, so ordinary processes can check
  // passwords.
  EXPECT_EQ(LogonUserW(u"alice", u".", u"right", LOGON32_LOGON_INTERACTIVE, 0, &token), kSuccess);

  struct stat info {};
  ASSERT_EQ(stat((MachineRoot() / "accounts" / "accounts.db").c_str(), &info), 0);
  // The mask drops the file type bits. Only the owner may read or write the file, which holds the
  // password hashes.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogonTest, AWorkgroupMachineHasNoPrimaryDomain) {
  ASSERT_TRUE(QueryPrimaryDomain().has_value());
  EXPECT_EQ(QueryPrimaryDomain()->sid, u"S-1-5-21-1-2-3");
  ASSERT_TRUE(SetPrimaryDomain(std::nullopt).ok());
  EXPECT_FALSE(QueryPrimaryDomain().has_value());
  LogonToken token;
  // The right password does not help: without the primary domain, CORP is a name like any other
  // unknown one.
  EXPECT_EQ(LogonUserW(u"bob", u"CORP", u"right", LOGON32_LOGON_INTERACTIVE, 0, &token), kErrorLogonFailure);
}

}  // namespace
}  // namespace torven::platform
