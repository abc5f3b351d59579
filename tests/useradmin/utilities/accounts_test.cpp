/*
 * Checks the account helpers on a small made-up network: splitting account names, naming the
 * account that is logged on, telling domain logons from local ones, and three ways of asking about
 * group membership. The fixture sets up the domain, the trust, the accounts and the memberships,
 * and the tests then log on as these accounts or ask about them by name. A logon stays in force
 * for the queries that follow it, so the order of LogOn calls and checks matters. Failures are
 * injected by naming a platform call and the code it should give.
 */
#include "useradmin/utilities/accounts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/text.h"
#include "tests/support/machine_root_fixture.h"
#include "useradmin/utilities/computer_name.h"

namespace torven::useradmin {
namespace {

// Sanitizer builds make every round slow; the count is not what is tested.
constexpr std::uint32_t kQuickHashRounds = 1000;

// Turns UTF-16 into something a test message can print. A lossy conversion is enough, since no
// check compares the result.
std::string Narrow(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

TEST(SplitAccountNameTest, ABackslashSplitsFirstThenAnAtSign) {
  struct Case {
    std::u16string_view text, user, domain;
    bool split;
  };
  // The first separator of its kind decides: "CORP\al\ice" keeps "al\ice" as the user, and
  // "alice@corp@example" keeps "corp@example" as the domain. The result says whether a separator
  // was found, not whether both parts have text, so "\alice" and "alice@" still count as split.
  const Case cases[] = {
      {u"CORP\\alice", u"alice", u"CORP", true},
      {u"alice@CORP", u"alice", u"CORP", true},
      {u"alice", u"alice", u"", false},
      {u"a\\b@c", u"b@c", u"a", true},  // the logon modules' rule gives user "a\b", domain "c"
      {u"a@b\\c", u"c", u"a@b", true},
      {u"CORP\\al\\ice", u"al\\ice", u"CORP", true},
      {u"alice@corp@example", u"alice", u"corp@example", true},
      {u"\\alice", u"alice", u"", true},
      {u"alice@", u"alice", u"", true},
      {u"", u"", u"", false},
  };
  for (const Case& c : cases) {
    // Stale values show that both outputs are overwritten even when nothing is split: "alice" must
    // leave the domain empty, not "stale".
    std::u16string user = u"stale", domain = u"stale";
    EXPECT_EQ(SplitAccountName(c.text, user, domain), c.split) << Narrow(c.text);
    EXPECT_EQ(user, c.user) << Narrow(c.text);
    EXPECT_EQ(domain, c.domain) << Narrow(c.text);
  }
}

// A machine in domain CORP (corp.example) that trusts FAR, whose controller
// does not answer: local accounts alice (an administrator) and ann, CORP\bob
// (a Domain Admin with a UPN), CORP\cole and FAR\carol.
class AccountsTest : public testing::MachineRootTest {
 protected:
  AccountsTest() {
    platform::registry::SetMachineWriteAllowedForTesting(true);
    platform::SetPasswordHashIterationsForTesting(kQuickHashRounds);
    // Setup runs from the domain and the trust to the accounts and then to the memberships, so
    // that each step names only what has already been added.
    EXPECT_TRUE(platform::SetPrimaryDomain(platform::PrimaryDomain{u"CORP", u"corp.example", u"S-1-5-21-1-2-3"}).ok());
    EXPECT_TRUE(platform::AddDomainTrust(platform::DomainTrust{u"FAR", u"far.example", 0x20}, true).ok());
    Add(u".", u"alice", u"");
    Add(u".", u"ann", u"");
    Add(u"CORP", u"bob", u"bob@corp.example");
    Add(u"CORP", u"cole", u"");
    Add(u"FAR", u"carol", u"");
    EXPECT_TRUE(platform::AddGroupMember(u"Administrators", u".", u"alice").ok());
    EXPECT_TRUE(platform::AddGroupMember(u"CORP\\Domain Admins", u"CORP", u"bob").ok());
    // The computer's name is read at run time, because the expected values for local accounts are
    // built from it.
    EXPECT_EQ(GetComputerNameText(computer_), platform::kSuccess);
  }
  // Clears the two overrides made in the constructor so that they do not carry over into later
  // tests in the same process.
  ~AccountsTest() override {
    platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
    platform::SetPasswordHashIterationsForTesting(0);
  }

  // Gives every account the same password, the one LogOn uses. An empty upn makes an account
  // without a user principal name.
  static void Add(std::u16string_view domain, std::u16string_view name, std::u16string_view upn) {
    EXPECT_TRUE(platform::AddAccount(platform::Account{std::u16string(domain), std::u16string(name),
                                                       std::u16string(upn), 0},
                                     u"right")
                    .ok());
  }

  // A failed ASSERT leaves only this function, so the calling test records the failure and carries
  // on.
  static void LogOn(std::u16string_view domain, std::u16string_view user) {
    ASSERT_EQ(platform::lsa::LogonInteractive(domain, user, u"right").status, platform::lsa::STATUS_SUCCESS);
  }

  std::u16string computer_;
};

TEST_F(AccountsTest, TheRunningAccountsNamesComeInBothForms) {
  // The old text shows that a failed query empties the name and does not leave the caller with a
  // previous one.
  std::u16string name = u"stale";
  EXPECT_EQ(GetCurrentUserName(name, platform::kNameSamCompatible), platform::kErrorNotLoggedOn);
  EXPECT_EQ(name, u"");

  LogOn(u"CORP", u"bob");
  ASSERT_EQ(GetCurrentUserName(name, platform::kNameSamCompatible), platform::kSuccess);
  EXPECT_EQ(name, u"CORP\\bob");
  ASSERT_EQ(GetCurrentUserName(name, platform::kNameUserPrincipal), platform::kSuccess);
  EXPECT_EQ(name, u"bob@corp.example");

  // This logon takes over from bob's with no logoff in between. The "." it was made with comes
  // back as the computer's own name.
  LogOn(u".", u"alice");
  ASSERT_EQ(GetCurrentUserName(name, platform::kNameSamCompatible), platform::kSuccess);
  EXPECT_EQ(name, computer_ + u"\\alice");
  EXPECT_EQ(GetCurrentUserName(name, platform::kNameUserPrincipal), platform::kErrorNoneMapped) << "no UPN";
  EXPECT_EQ(name, u"");
  // A format other than the two above is refused even though somebody is logged on.
  EXPECT_EQ(GetCurrentUserName(name, 3), platform::kErrorInvalidParameter);
  platform::FailAccountCallForTesting(platform::AccountCall::kGetUserNameEx, 1, 1726);
  EXPECT_EQ(GetCurrentUserName(name, platform::kNameSamCompatible), 1726u);
}

TEST_F(AccountsTest, ALogonToTheComputersOwnNameIsNoDomainLogon) {
  // Starts as false so that the true seen after the failed query must have been written by the
  // call. A caller that overlooks the error therefore takes the logon for a domain one.
  bool is_domain = false;
  EXPECT_EQ(IsDomainLogon(is_domain), platform::kErrorNotLoggedOn);
  EXPECT_TRUE(is_domain) << "set before the query";

  LogOn(u"CORP", u"bob");
  ASSERT_EQ(IsDomainLogon(is_domain), platform::kSuccess);
  EXPECT_TRUE(is_domain);
  LogOn(u".", u"alice");
  ASSERT_EQ(IsDomainLogon(is_domain), platform::kSuccess);
  EXPECT_FALSE(is_domain);

  // Two different codes tell the failing lookups apart, the computer's name with 1726 and the
  // logged-on user with 1727, and both reach the caller unchanged.
  platform::FailComputerNameForTesting(1, 1726);
  EXPECT_EQ(IsDomainLogon(is_domain), 1726u);
  platform::FailAccountCallForTesting(platform::AccountCall::kNetWkstaUserGetInfo, 1, 1727);
  EXPECT_EQ(IsDomainLogon(is_domain), 1727u);
}

// The safe form: Administrators counts only enabled, as it is where this
// process may write machine settings (our elevation); a member's filtered
// token holds it deny-only and does not pass.
TEST_F(AccountsTest, OnlyAnEnabledAdministratorsGroupMakesAnAdministrator) {
  EXPECT_FALSE(IsAdministrator()) << "no logon, no token";
  struct Case {
    std::u16string_view domain, user;
    bool may_write_machine, administrator;
  };
  // Membership and the right to write are both needed: alice passes with it and fails without it,
  // while ann, who is in no administrators group, fails even with it.
  const Case cases[] = {
      {u".", u"alice", true, true},
      {u".", u"alice", false, false},
      {u".", u"ann", true, false},
      {u"CORP", u"cole", true, false},
      {u"CORP", u"bob", true, true},  // the domain's Domain Admins sit in Administrators
      {u"CORP", u"bob", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.user) + (c.may_write_machine ? " elevated" : " filtered"));
    // The row before may have left machine writes off, so they are turned on for the logon and set
    // to this row's value only afterwards. The answer thus follows the setting at the time of the
    // query, not at logon.
    platform::registry::SetMachineWriteAllowedForTesting(true);
    LogOn(c.domain, c.user);
    platform::registry::SetMachineWriteAllowedForTesting(c.may_write_machine);
    EXPECT_EQ(IsAdministrator(), c.administrator);
  }
}

// Unlike IsAdministrator, this check takes an account by name and needs no logon. Without the
// domain check it does not follow Domain Admins into the local group, so CORP\bob is reported as
// no member.
TEST_F(AccountsTest, AnAdministratorIsOneOfTheLocalGroupOrWithTheDomainCheckOfDomainAdmins) {
  struct Case {
    std::u16string domain;
    std::u16string_view user;
    bool check_domain;
    platform::Win32Error expected;
  };
  // A local member succeeds before the domain is looked at, which is why alice passes with the
  // domain check although this computer has no controller. For others the domain then matters: ann
  // with an empty one gives kErrorBadArguments, and with the computer's name kErrorNoSuchDomain.
  // An unknown user is reported ahead of the empty domain, so "nobody" gives kErrorUserNotFound.
  // The domain may be given in its short or its DNS form.
  const Case cases[] = {
      {u"", u"alice", false, platform::kSuccess},  // the bare name, not "\alice"
      {computer_, u"alice", false, platform::kSuccess},
      {computer_, u"alice", true, platform::kSuccess},
      {u"", u"ann", false, kErrorMemberNotInGroup},
      {u"", u"ann", true, kErrorBadArguments},
      {computer_, u"ann", true, platform::kErrorNoSuchDomain},  // this computer has no controller
      {u"CORP", u"bob", false, kErrorMemberNotInGroup},
      {u"CORP", u"bob", true, platform::kSuccess},
      {u"corp.example", u"bob", true, platform::kSuccess},
      {u"CORP", u"cole", true, kErrorMemberNotInGroup},
      {u"FAR", u"carol", true, platform::kErrorNoSuchDomain},  // its controller does not answer
      {u"", u"nobody", true, platform::kErrorUserNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckAdministratorAccount(c.domain, c.user, c.check_domain), c.expected)
        << Narrow(c.domain) << "\\" << Narrow(c.user) << (c.check_domain ? " with" : " without") << " domain check";
  }

  // The local group query fails first; a controller search that fails says why.
  platform::FailAccountCallForTesting(platform::AccountCall::kNetUserGetLocalGroups, 1, 1722);
  // The same call gave kErrorBadArguments in the table above; 1722 in its place shows that the
  // local query runs before the empty domain is judged.
  EXPECT_EQ(CheckAdministratorAccount(u"", u"ann", true), 1722u);
  platform::FailAccountCallForTesting(platform::AccountCall::kDsGetDcName, 1, 1311);
  // bob would pass here, and the injected 1311 comes back as it is, not turned into
  // kErrorNoSuchDomain.
  EXPECT_EQ(CheckAdministratorAccount(u"CORP", u"bob", true), 1311u);
}

TEST_F(AccountsTest, AGlobalGroupHoldsAUserOnlyUnderItsExactName) {
  struct Case {
    std::u16string_view server, user, group;
    platform::Win32Error expected;
  };
  // Group names are compared with case, so "domain admins" does not match "Domain Admins". bob is
  // in Domain Users although the fixture never puts him there. Not being a member has its own
  // code, kept apart from an unknown user and from a server that cannot be reached, so a caller
  // can tell "no" from "could not find out".
  const Case cases[] = {
      {u"\\\\CORP-DC", u"bob", u"Domain Admins", platform::kSuccess},
      {u"\\\\CORP-DC", u"bob", u"Domain Users", platform::kSuccess},
      {u"\\\\CORP-DC", u"bob", u"domain admins", kErrorMemberNotInGroup},
      {u"\\\\CORP-DC", u"cole", u"Domain Admins", kErrorMemberNotInGroup},
      {u"", u"alice", u"Domain Users", kErrorMemberNotInGroup},  // in no global group at all
      {u"\\\\CORP-DC", u"nobody", u"Domain Admins", platform::kErrorUserNotFound},
      {u"\\\\FAR-DC", u"carol", u"Domain Users", platform::kErrorRpcServerUnavailable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDomainGroupMember(c.server, c.user, c.group), c.expected)
        << Narrow(c.server) << " " << Narrow(c.user) << " " << Narrow(c.group);
  }
}

}  // namespace
}  // namespace torven::useradmin
