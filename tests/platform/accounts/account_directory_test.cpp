/*
 * Exercises name and SID lookup, group membership, domain controller queries, the session's logon,
 * access tokens and restart requests against one small account store. The fixture fills that store
 * before each test, and its helpers ask the same public calls for SIDs and groups, so expected
 * values follow what the store assigned. State flows one way: accounts and group changes go into
 * the store, a logon names the session's account, and a token opened later combines the two.
 * Whether machine settings may be written is a switch that tests flip to stand for an elevated or
 * an ordinary process. It must be on before accounts, groups or domains are changed.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/session.h"
#include "platform/text.h"
#include "tests/support/machine_root_fixture.h"
#include "tests/support/other_user.h"

namespace torven::platform {
namespace {

// Sanitizer builds make every round slow; the count is not what is tested.
constexpr std::uint32_t kQuickHashRounds = 1000;

using Groups = std::vector<std::u16string>;

// A machine in domain CORP (corp.example, S-1-5-21-1-2-3) that trusts NEAR
// (stored without a SID) and FAR (which does not answer): local accounts
// alice and ann, CORP\bob with a UPN, NEAR\dave and FAR\carol.
class AccountDirectoryTest : public testing::MachineRootTest {
 protected:
  // The order matters. Without write permission the domain and account calls below are refused,
  // and the round count has to be lowered before the first password is hashed. The checks are
  // EXPECT because gtest's ASSERT returns from the function, which a constructor does not allow.
  AccountDirectoryTest() {
    registry::SetMachineWriteAllowedForTesting(true);
    SetPasswordHashIterationsForTesting(kQuickHashRounds);
    EXPECT_TRUE(SetPrimaryDomain(PrimaryDomain{u"CORP", u"corp.example", u"S-1-5-21-1-2-3"}).ok());
    EXPECT_TRUE(AddDomainTrust(DomainTrust{u"NEAR", u"near.example", 0x20}).ok());
    EXPECT_TRUE(AddDomainTrust(DomainTrust{u"FAR", u"far.example", 0x20}, /*unreachable=*/true).ok());
    Add(u".", u"alice", u"");
    Add(u".", u"ann", u"");
    Add(u"CORP", u"bob", u"bob@corp.example");
    Add(u"NEAR", u"dave", u"");
    Add(u"FAR", u"carol", u"");
  }
  // These overrides outlive the fixture object, so they are put back for whichever test runs next
  // in the process. The privileges matter too: a shutdown privilege left enabled by one test would
  // let a later one restart without asking.
  ~AccountDirectoryTest() override {
    registry::SetMachineWriteAllowedForTesting(std::nullopt);
    SetPasswordHashIterationsForTesting(0);
    ResetPrivilegesForTesting();
  }

  // Every account gets the password "right", which LogOn relies on. An empty upn means the account
  // has none, and the user principal name query then finds nothing to report.
  static void Add(std::u16string_view domain, std::u16string_view name, std::u16string_view upn) {
    EXPECT_TRUE(
        AddAccount(Account{std::u16string(domain), std::u16string(name), std::u16string(upn), 0}, u"right").ok());
  }

  // On input size is the buffer's capacity, terminator included; on return it is the length
  // without it, so the string is built from exactly that many characters.
  static std::u16string Computer() {
    char16_t name[16] = {};
    std::uint32_t size = 16;
    EXPECT_EQ(GetComputerNameW(name, &size), kSuccess);
    return std::u16string(name, size);
  }

  // Resolves through the call under test, so a name that does not map records a failure here and
  // yields a default Sid. The test then goes on, and later comparisons may fail as a consequence.
  // The name is narrowed character by character for the message, which suits ASCII names only.
  static Sid SidOf(std::u16string_view name) {
    Sid sid;
    std::u16string domain;
    SidNameUse use{};
    EXPECT_EQ(LookupAccountNameW(nullptr, std::u16string(name).c_str(), &sid, &domain, &use), kSuccess)
        << std::string(name.begin(), name.end());
    return sid;
  }

  // Gives only the groups the account was put in directly; those reached through a domain group
  // appear in the token instead.
  static Groups LocalGroups(std::u16string_view user) {
    Groups groups;
    EXPECT_EQ(NetUserGetLocalGroups(nullptr, std::u16string(user).c_str(), 0, 0, &groups), kSuccess);
    return groups;
  }

  // A logon replaces the session's previous one, so a test can switch accounts by calling this
  // again. A failed ASSERT leaves only this helper, not the test that called it.
  static void LogOn(std::u16string_view domain, std::u16string_view user) {
    ASSERT_EQ(lsa::LogonInteractive(domain, user, u"right").status, lsa::STATUS_SUCCESS);
  }
};

TEST_F(AccountDirectoryTest, NamesAndSidsMapBothWays) {
  const std::u16string computer = Computer();
  const Sid machine = SidOf(computer);
  // The four are 21 and the three numbers that identify the machine. An account's SID adds one
  // more, which is why its RID is read below as sub_authority(4), counting from zero.
  ASSERT_EQ(machine.sub_authority_count(), 4u);
  EXPECT_EQ(machine.Text().substr(0, 9), u"S-1-5-21-");
  // NEAR was added with no SID, yet it must resolve to one of the usual domain form that differs
  // from the machine's and from FAR's.
  const Sid near = SidOf(u"NEAR");
  EXPECT_EQ(near.Text().substr(0, 9), u"S-1-5-21-");
  EXPECT_NE(near, machine);
  EXPECT_NE(near, SidOf(u"FAR"));

  // One row covers a round trip: the name is resolved to a SID, and that SID is then turned back
  // into a name.
  struct Case {
    std::u16string name;
    std::u16string sid_text;  // empty: checked by prefix below
    std::u16string domain;
    SidNameUse use;
    std::u16string canonical;  // what the SID maps back to
  };
  // The rows vary letter case, qualification and the form of the domain. A bare name is tried on
  // this computer and in the primary domain, so "Domain Users" gives CORP's group ending in 513,
  // not NEAR's. Whatever was typed, the answer has the stored spelling and the short domain name:
  // corp.example\bob comes back as CORP and bob.
  const Case cases[] = {
      {u"Everyone", u"S-1-1-0", u"", SidNameUse::kWellKnownGroup, u"Everyone"},
      {u"Administrators", u"S-1-5-32-544", u"BUILTIN", SidNameUse::kAlias, u"Administrators"},
      {u"builtin\\users", u"S-1-5-32-545", u"BUILTIN", SidNameUse::kAlias, u"Users"},
      {u"BUILTIN", u"S-1-5-32", u"BUILTIN", SidNameUse::kDomain, u"BUILTIN"},
      {u"CORP", u"S-1-5-21-1-2-3", u"CORP", SidNameUse::kDomain, u"CORP"},
      {u"corp.example", u"S-1-5-21-1-2-3", u"CORP", SidNameUse::kDomain, u"CORP"},
      {u"CORP\\Domain Admins", u"S-1-5-21-1-2-3-512", u"CORP", SidNameUse::kGroup, u"Domain Admins"},
      {u"Domain Users", u"S-1-5-21-1-2-3-513", u"CORP", SidNameUse::kGroup, u"Domain Users"},
      {u"NEAR\\Domain Admins", near.Text() + u"-512", u"NEAR", SidNameUse::kGroup, u"Domain Admins"},
      {u"ALICE", u"", computer, SidNameUse::kUser, u"alice"},
      {computer + u"\\alice", u"", computer, SidNameUse::kUser, u"alice"},
      {u"bob", u"", u"CORP", SidNameUse::kUser, u"bob"},
      {u"corp.example\\bob", u"", u"CORP", SidNameUse::kUser, u"bob"},
      {u"near\\dave", u"", u"NEAR", SidNameUse::kUser, u"dave"},
      {u"FAR\\carol", u"", u"FAR", SidNameUse::kUser, u"carol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    Sid sid;
    std::u16string domain;
    SidNameUse use{};
    // An empty server name means this computer, just as the null one in the reverse lookup below
    // does.
    ASSERT_EQ(LookupAccountNameW(u"", c.name.c_str(), &sid, &domain, &use), kSuccess);
    if (!c.sid_text.empty()) EXPECT_EQ(sid.Text(), c.sid_text);
    EXPECT_EQ(domain, c.domain);
    EXPECT_EQ(use, c.use);

    std::u16string name;
    std::u16string back_domain;
    SidNameUse back_use{};
    ASSERT_EQ(LookupAccountSidW(nullptr, sid, &name, &back_domain, &back_use), kSuccess);
    EXPECT_EQ(name, c.canonical);
    // Compared with the same value as the forward lookup, so both directions have to agree on the
    // short domain name.
    EXPECT_EQ(back_domain, c.domain);
    EXPECT_EQ(back_use, c.use);
  }

  // Accounts lie under their domain's SID, each with a RID of its own.
  const Sid alice = SidOf(u"alice");
  const Sid ann = SidOf(u"ann");
  const Sid bob = SidOf(u"bob");
  // Putting alice's own RID back on the machine SID must rebuild her whole SID, which proves that
  // nothing but the last number differs.
  EXPECT_EQ(machine.WithRid(alice.sub_authority(4)), alice);
  // Windows keeps RIDs below 1000 for built-in accounts and groups, such as 512 for Domain Admins,
  // so ordinary accounts start at 1000 or above.
  EXPECT_GE(alice.sub_authority(4), 1000u);
  EXPECT_NE(alice, ann);
  // The 15 characters are the domain's SID text and the dash before the RID. With the dash, a
  // domain whose last number merely begins with 3 would not match.
  EXPECT_EQ(bob.Text().substr(0, 15), u"S-1-5-21-1-2-3-");
  EXPECT_EQ(SidOf(u"NEAR\\dave"), near.WithRid(SidOf(u"NEAR\\dave").sub_authority(4)));
}

TEST_F(AccountDirectoryTest, UnknownNamesSidsAndComputersAreRefused) {
  Sid sid;
  std::u16string domain;
  SidNameUse use{};
  // A qualified name is looked up only where it says: alice exists here but not in CORP or
  // BUILTIN, and Domain Admins is not a group of this computer. The empty string counts as an
  // unknown name, while the null pointer further down is a bad parameter.
  for (const char16_t* name : {u"nobody", u"CORP\\alice", u"ELSEWHERE\\bob", u"BUILTIN\\alice", u"Domain Frogs",
                               u"CORP\\Power Users", u".\\Domain Admins", u""}) {
    EXPECT_EQ(LookupAccountNameW(nullptr, name, &sid, &domain, &use), kErrorNoneMapped)
        << std::u16string_view(name).size();
  }
  // The account exists here, so it is the server name alone that causes the refusal, and it gets a
  // code other than the one for an unknown name.
  EXPECT_EQ(LookupAccountNameW(u"OTHERPC", u"alice", &sid, &domain, &use), 1722u);
  EXPECT_EQ(LookupAccountNameW(nullptr, nullptr, &sid, &domain, &use), kErrorInvalidParameter);

  const Sid machine = SidOf(Computer());
  std::u16string name;
  // Each SID is well formed but names nothing: a RID not given out, a domain not known, a BUILTIN
  // alias that is not provided, and 512 under the machine SID, where it has no meaning because
  // that RID belongs to domains.
  for (const Sid& unknown : {*machine.WithRid(999999), *Sid::FromText(u"S-1-5-21-9-9-9-1000"),
                             *Sid::FromText(u"S-1-5-32-546"), *machine.WithRid(512)}) {
    EXPECT_EQ(LookupAccountSidW(nullptr, unknown, &name, &domain, &use), kErrorNoneMapped)
        << text::Utf16ToUtf8Lossy(unknown.Text());
  }
  EXPECT_EQ(LookupAccountSidW(u"OTHERPC", AdministratorsSid(), &name, &domain, &use), 1722u);
}

// The machine SID comes from the CSPRNG once, and stays; a RID is never
// given twice, so an account made again is another account.
TEST_F(AccountDirectoryTest, TheMachineSidStaysAndRidsAreNotReused) {
  const Sid machine = SidOf(Computer());
  const Sid alice = SidOf(u"alice");
  EXPECT_EQ(SidOf(Computer()), machine);
  {
    // Inside this block the calls work on a second machine with a store of its own. The same
    // account name is added there, and its machine SID must differ. The first root is in use again
    // once the block ends.
    testing::ScopedMachineRoot other;
    registry::SetMachineWriteAllowedForTesting(true);
    ASSERT_TRUE(AddAccount(Account{u".", u"alice", u"", 0}, u"right").ok());
    EXPECT_NE(SidOf(Computer()), machine);
  }
  ASSERT_TRUE(RemoveAccount(u".", u"alice").ok());
  Add(u".", u"alice", u"");
  EXPECT_NE(SidOf(u"alice"), alice);
  EXPECT_EQ(SidOf(Computer()), machine);
  // If alice had 1000 and ann 1001, the new alice must get a number above 1001 rather than the
  // freed 1000. Reuse would hand her whatever had been granted to the old SID.
  EXPECT_GT(SidOf(u"alice").sub_authority(4), SidOf(u"ann").sub_authority(4));
}

// A store made before accounts had SIDs gets its machine SID, the RIDs and
// the default groups when it is next opened; nothing in it is lost.
TEST(AccountStoreMigrationTest, AStoreWithoutSidsGetsThem) {
  testing::ScopedMachineRoot root;
  const std::string path = (MachineFolder("accounts") / "accounts.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Writes the older table directly: it has no column for a SID or RID and there is no table for
  // groups. The one-byte salts and hashes are placeholders, which is enough since nobody logs on
  // here.
  ASSERT_EQ(
      sqlite3_exec(db,
                   "CREATE TABLE accounts(domain TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,"
                   " upn TEXT COLLATE NOCASE, salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL,"
                   " flags INTEGER NOT NULL, PRIMARY KEY(domain, name));"
                   "INSERT INTO accounts VALUES('.', 'old', NULL, x'00', x'00', 1, 0);"
                   "INSERT INTO accounts VALUES('.', 'older', NULL, x'00', x'00', 1, 0);",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  // The handle is closed before the first account call, so that call opens the file by itself and
  // finds the old layout.
  sqlite3_close(db);

  Sid old;
  Sid older;
  std::u16string domain;
  SidNameUse use{};
  // This first lookup opens the store and so triggers the upgrade; the checks after it see the
  // result.
  ASSERT_EQ(LookupAccountNameW(nullptr, u"old", &old, &domain, &use), kSuccess);
  ASSERT_EQ(LookupAccountNameW(nullptr, u"older", &older, &domain, &use), kSuccess);
  EXPECT_NE(old, older);
  Groups groups;
  ASSERT_EQ(NetUserGetLocalGroups(nullptr, u"old", 0, 0, &groups), kSuccess);
  // Nothing inserted above mentions a group, so this membership can only come from the upgrade.
  EXPECT_EQ(groups, Groups{u"Users"});
  auto accounts = ListAccounts();
  ASSERT_TRUE(accounts);
  EXPECT_EQ(accounts->size(), 2u);
}

TEST_F(AccountDirectoryTest, GroupMembersAreAddedAndRemovedWithWindowsAnswers) {
  // The starting point: a local account is in Users from the moment it is added, while a domain
  // account has no direct local group.
  EXPECT_EQ(LocalGroups(u"alice"), Groups{u"Users"});
  EXPECT_EQ(LocalGroups(u"CORP\\bob"), Groups{});
  ASSERT_TRUE(AddGroupMember(u"Administrators", u".", u"alice").ok());
  // Group, domain and account names match in any letter case, and the domain may be given by its
  // DNS name.
  ASSERT_TRUE(AddGroupMember(u"BUILTIN\\Administrators", u"corp.example", u"BOB").ok());
  ASSERT_TRUE(AddGroupMember(u"corp\\domain admins", u"CORP", u"bob").ok());
  // Vectors compare in order, so the order of the answer is checked as well: Administrators comes
  // first although alice was in Users before.
  EXPECT_EQ(LocalGroups(u"alice"), (Groups{u"Administrators", u"Users"}));
  EXPECT_EQ(LocalGroups(u"bob"), Groups{u"Administrators"});
  Groups global;
  ASSERT_EQ(NetUserGetGroups(u"\\\\CORP-DC", u"bob", 0, &global), kSuccess);
  // Only Domain Admins was joined; Domain Users is every domain account's default, as Users is for
  // local ones.
  EXPECT_EQ(global, (Groups{u"Domain Admins", u"Domain Users"}));

  // The add flag picks the call to make. All the rows are refused and change nothing, so they do
  // not depend on one another.
  struct Case {
    bool add;
    std::u16string_view group, domain, name;
    Win32Error expected;
  };
  // Local and global groups report a duplicate member with different codes. The group is resolved
  // before the account: NOPE\Domain Admins fails as a group although alice exists. Removing ann,
  // who exists but is not a member, differs from removing nobody, who does not exist.
  const Case cases[] = {
      {true, u"Administrators", u".", u"alice", kErrorMemberInAlias},
      {true, u"CORP\\Domain Admins", u"CORP", u"bob", kErrorUserInGroup},
      {false, u"Administrators", u".", u"ann", kErrorMemberNotInAlias},
      {false, u"CORP\\Domain Admins", u"CORP", u"nobody", kErrorUserNotFound},
      {true, u"Power Users", u".", u"alice", kErrorGroupNotFound},
      {true, u"Domain Admins", u".", u"alice", kErrorGroupNotFound},  // a global group needs its domain
      {true, u"NOPE\\Domain Admins", u".", u"alice", kErrorGroupNotFound},
      {true, u"CORP\\Domain Admins", u".", u"alice", kErrorUserNotFound},  // not of CORP
      {true, u"Users", u"ELSEWHERE", u"alice", kErrorUserNotFound},
      {true, u"Users", u"", u"nobody", kErrorUserNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group.begin(), c.group.end()) + " " + std::string(c.name.begin(), c.name.end()));
    const Status status =
        c.add ? AddGroupMember(c.group, c.domain, c.name) : RemoveGroupMember(c.group, c.domain, c.name);
    EXPECT_EQ(status.error(), c.expected);
  }

  // An empty domain finds the local alice, just as "." does.
  ASSERT_TRUE(RemoveGroupMember(u"Administrators", u"", u"alice").ok());
  EXPECT_EQ(LocalGroups(u"alice"), Groups{u"Users"});
  // A removed account leaves its groups: made again, it is in none but its default.
  ASSERT_TRUE(RemoveAccount(u"CORP", u"bob").ok());
  Add(u"CORP", u"bob", u"");
  EXPECT_EQ(LocalGroups(u"bob"), Groups{});
  // The server is given without its leading backslashes here, and both spellings are accepted.
  ASSERT_EQ(NetUserGetGroups(u"CORP-DC", u"CORP\\bob", 0, &global), kSuccess);
  EXPECT_EQ(global, Groups{u"Domain Users"});

  // Comes last because everything above needs write permission. Both changes would otherwise be
  // valid: ann is not in Administrators, and she is in Users by default.
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(AddGroupMember(u"Administrators", u".", u"ann").error(), kErrorAccessDenied);
  EXPECT_EQ(RemoveGroupMember(u"Users", u".", u"ann").error(), kErrorAccessDenied);
}

TEST_F(AccountDirectoryTest, GroupQueriesRefuseWhatTheyDoNotServe) {
  // The marker shows whether a refused call touches its output. It is checked once after all the
  // refusals, so a single call that cleared or filled the vector would be noticed.
  Groups groups{u"stale"};
  EXPECT_EQ(NetUserGetLocalGroups(u"\\\\OTHER", u"alice", 0, 0, &groups), kErrorInvalidComputer);
  EXPECT_EQ(NetUserGetLocalGroups(nullptr, u"alice", 1, 0, &groups), kErrorInvalidLevel);
  EXPECT_EQ(NetUserGetLocalGroups(nullptr, u"nobody", 0, 0, &groups), kErrorUserNotFound);
  EXPECT_EQ(NetUserGetLocalGroups(nullptr, u"FAR\\nobody", 0, 0, &groups), kErrorUserNotFound);
  EXPECT_EQ(NetUserGetGroups(u"\\\\OTHER-DC", u"bob", 0, &groups), kErrorInvalidComputer);
  // carol exists in the store, but her domain does not answer, so this is a failure to reach the
  // server and not an unknown user.
  EXPECT_EQ(NetUserGetGroups(u"\\\\FAR-DC", u"carol", 0, &groups), 1722u);
  // A controller answers for its own domain only. dave belongs to NEAR, so CORP's does not know
  // him, with or without the qualifier.
  EXPECT_EQ(NetUserGetGroups(u"\\\\CORP-DC", u"dave", 0, &groups), kErrorUserNotFound);
  EXPECT_EQ(NetUserGetGroups(u"\\\\CORP-DC", u"NEAR\\dave", 0, &groups), kErrorUserNotFound);
  EXPECT_EQ(NetUserGetGroups(u"\\\\CORP-DC", u"bob", 1, &groups), kErrorInvalidLevel);
  EXPECT_EQ(groups, Groups{u"stale"});
  // This computer's own accounts are in no global group.
  ASSERT_EQ(NetUserGetGroups(nullptr, u"alice", 0, &groups), kSuccess);
  // Success replaces the old content, so the marker is gone and an empty list means no groups.
  EXPECT_EQ(groups, Groups{});
  // With no server the query covers this computer's own accounts only. The local group query is
  // wider and does find bob by his bare name.
  EXPECT_EQ(NetUserGetGroups(nullptr, u"bob", 0, &groups), kErrorUserNotFound);
}

TEST_F(AccountDirectoryTest, DomainControllersOfKnownReachableDomainsOnly) {
  // The domain is a raw pointer because null is one of the inputs: it asks for the primary domain.
  struct Case {
    const char16_t* domain;
    Win32Error expected;
    std::u16string_view controller, domain_name;
  };
  // The controller is named after the short domain name with -DC added, even when the DNS name was
  // asked for. An unreachable domain and an unknown one give the same error.
  const Case cases[] = {
      {nullptr, kSuccess, u"\\\\CORP-DC", u"corp.example"},
      {u"CORP", kSuccess, u"\\\\CORP-DC", u"corp.example"},
      {u"Corp.Example", kSuccess, u"\\\\CORP-DC", u"corp.example"},
      {u"near", kSuccess, u"\\\\NEAR-DC", u"near.example"},
      {u"FAR", kErrorNoSuchDomain, u"", u""},
      {u"far.example", kErrorNoSuchDomain, u"", u""},
      {u"NOPE", kErrorNoSuchDomain, u"", u""},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that each round starts empty. The failing rows expect empty
    // names, and a value left by the row before would break that check.
    DomainControllerInfo info;
    ASSERT_EQ(DsGetDcNameW(nullptr, c.domain, kDsPdcRequired, &info), c.expected);
    EXPECT_EQ(info.controller_name, c.controller);
    EXPECT_EQ(info.domain_name, c.domain_name);
  }
  // Without a primary domain there is nothing for null to mean, and CORP is no longer known by
  // name either.
  ASSERT_TRUE(SetPrimaryDomain(std::nullopt).ok());
  DomainControllerInfo info;
  EXPECT_EQ(DsGetDcNameW(nullptr, nullptr, kDsPdcRequired, &info), kErrorNoSuchDomain);
  EXPECT_EQ(DsGetDcNameW(nullptr, u"CORP", kDsPdcRequired, &info), kErrorNoSuchDomain);
}

TEST_F(AccountDirectoryTest, TheRunningAccountIsTheSessionsLogon) {
  std::uint32_t size = 64;
  char16_t buffer[64] = {};
  WkstaUserInfo1 info;
  // The buffer is large enough, so the refusal can only come from the missing logon.
  EXPECT_EQ(GetUserNameExW(kNameSamCompatible, buffer, &size), kErrorNotLoggedOn);
  EXPECT_EQ(NetWkstaUserGetInfo(nullptr, 1, &info), kErrorNotLoggedOn);

  LogOn(u"CORP", u"bob");
  // The size query: no buffer, then one too short, then one just long enough.
  size = 0;
  ASSERT_EQ(GetUserNameExW(kNameSamCompatible, nullptr, &size), kErrorMoreData);
  // CORP\bob has 8 characters, and the size asked for includes the terminator, hence 9. On success
  // the size is the length without it, hence 8 below.
  EXPECT_EQ(size, 9u);
  size = 8;
  ASSERT_EQ(GetUserNameExW(kNameSamCompatible, buffer, &size), kErrorMoreData);
  EXPECT_EQ(size, 9u);
  // Passes on the 9 that the failed call just stored in size, the way a real caller would.
  ASSERT_EQ(GetUserNameExW(kNameSamCompatible, buffer, &size), kSuccess);
  EXPECT_EQ(size, 8u);
  // Built without a length on purpose: this holds only if the terminator was written.
  EXPECT_EQ(std::u16string(buffer), u"CORP\\bob");
  size = 64;
  ASSERT_EQ(GetUserNameExW(kNameUserPrincipal, buffer, &size), kSuccess);
  EXPECT_EQ(std::u16string(buffer, size), u"bob@corp.example");
  ASSERT_EQ(NetWkstaUserGetInfo(nullptr, 1, &info), kSuccess);
  EXPECT_EQ(info.user_name, u"bob");
  EXPECT_EQ(info.logon_domain, u"CORP");
  EXPECT_EQ(info.logon_server, u"\\\\CORP-DC");

  LogOn(u"", u"alice");
  const std::u16string computer = Computer();
  size = 64;
  ASSERT_EQ(GetUserNameExW(kNameSamCompatible, buffer, &size), kSuccess);
  EXPECT_EQ(std::u16string(buffer, size), computer + u"\\alice");
  // alice was added without a principal name, so this form has no answer for her although she is
  // logged on.
  EXPECT_EQ(GetUserNameExW(kNameUserPrincipal, buffer, &size), kErrorNoneMapped);
  EXPECT_EQ(GetUserNameExW(3, buffer, &size), kErrorInvalidParameter);
  EXPECT_EQ(GetUserNameExW(kNameSamCompatible, buffer, nullptr), kErrorInvalidParameter);
  ASSERT_EQ(NetWkstaUserGetInfo(nullptr, 1, &info), kSuccess);
  EXPECT_EQ(info.logon_domain, computer);
  // A local account is checked by the computer itself, so that takes the place of a domain
  // controller.
  EXPECT_EQ(info.logon_server, u"\\\\" + computer);
  EXPECT_EQ(NetWkstaUserGetInfo(nullptr, 0, &info), kErrorInvalidLevel);

  // Another session has a logon of its own, or none.
  ScopedSession other(7);
  // The size is reset because the earlier calls changed it; a short buffer must not be what
  // decides the result.
  size = 64;
  EXPECT_EQ(GetUserNameExW(kNameSamCompatible, buffer, &size), kErrorNotLoggedOn);
}

TEST_F(AccountDirectoryTest, EachCallFailsAsOftenAsATestAsks) {
  // Some of the calls below answer only for a logged-on account, and each one has to be able to
  // succeed for the third run to mean anything.
  LogOn(u"CORP", u"bob");
  Sid sid;
  std::u16string text;
  SidNameUse use{};
  Groups groups;
  WkstaUserInfo1 info;
  DomainControllerInfo controller;
  char16_t buffer[64];
  // Each entry pairs the switch for one call with a run of that same call using valid arguments. A
  // switch wired to the wrong call would show up as an early success.
  const std::pair<AccountCall, std::function<Win32Error()>> calls[] = {
      {AccountCall::kGetUserNameEx,
       [&] {
         std::uint32_t size = 64;
         return GetUserNameExW(kNameSamCompatible, buffer, &size);
       }},
      {AccountCall::kLookupAccountName, [&] { return LookupAccountNameW(nullptr, u"Everyone", &sid, &text, &use); }},
      {AccountCall::kLookupAccountSid, [&] { return LookupAccountSidW(nullptr, EveryoneSid(), &text, &text, &use); }},
      {AccountCall::kNetWkstaUserGetInfo, [&] { return NetWkstaUserGetInfo(nullptr, 1, &info); }},
      {AccountCall::kNetUserGetLocalGroups, [&] { return NetUserGetLocalGroups(nullptr, u"bob", 0, 0, &groups); }},
      {AccountCall::kNetUserGetGroups, [&] { return NetUserGetGroups(u"\\\\CORP-DC", u"bob", 0, &groups); }},
      {AccountCall::kDsGetDcName, [&] { return DsGetDcNameW(nullptr, u"CORP", kDsPdcRequired, &controller); }},
  };
  for (const auto& [call, run] : calls) {
    SCOPED_TRACE(static_cast<int>(call));
    // Asks for two failures with an arbitrary code, which must come back unchanged. The third run
    // succeeds, so the count is used up and does not leak into the next entry.
    FailAccountCallForTesting(call, 2, 1726);
    EXPECT_EQ(run(), 1726u);
    EXPECT_EQ(run(), 1726u);
    EXPECT_EQ(run(), kSuccess);
  }
}

// The attributes of a group that counts in access checks; a deny-only group has none of these bits
// set.
constexpr std::uint32_t kEnabled = kSeGroupMandatory | kSeGroupEnabledByDefault | kSeGroupEnabled;

// Administrators is enabled only in a process that may write machine
// settings (our elevation); elsewhere a member holds it deny-only, and
// CheckTokenMembership does not count it.
TEST_F(AccountDirectoryTest, TheTokenEnablesAdministratorsOnlyWhereMachineSettingsMayBeWritten) {
  EXPECT_EQ(OpenProcessToken(kTokenQuery).error(), kErrorNotLoggedOn);
  // Starts as true so that the check below proves a refused call sets it to false. A caller that
  // ignores the error then does not take the account for a member.
  bool member = true;
  EXPECT_EQ(CheckTokenMembership(nullptr, AdministratorsSid(), &member), kErrorNotLoggedOn);
  EXPECT_FALSE(member);

  ASSERT_TRUE(AddGroupMember(u"Administrators", u".", u"alice").ok());
  LogOn(u".", u"alice");
  // The logon stays the same in both rounds. Only the write switch changes, and the token is
  // opened anew each time because it is built from the state at that moment.
  for (const bool elevated : {true, false}) {
    SCOPED_TRACE(elevated);
    registry::SetMachineWriteAllowedForTesting(elevated);
    auto token = OpenProcessToken(kTokenQuery);
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->user(), SidOf(u"alice"));
    const std::uint32_t administrators = elevated ? kEnabled : kSeGroupUseForDenyOnly;
    // Administrators stays in the list in both rounds; just its attributes change. The order is
    // part of the comparison.
    EXPECT_EQ(token->groups(),
              (std::vector<SidAndAttributes>{
                  {EveryoneSid(), kEnabled}, {AdministratorsSid(), administrators}, {UsersSid(), kEnabled}}));
    const std::pair<Sid, bool> memberships[] = {
        {AdministratorsSid(), elevated}, {UsersSid(), true},     {EveryoneSid(), true},
        {SidOf(u"alice"), true},         {SidOf(u"ann"), false}, {SidOf(u"CORP\\Domain Admins"), false}};
    for (const auto& [group, expected] : memberships) {
      // Set to the opposite of the expected answer, so a call that succeeds without writing the
      // result fails the check.
      member = !expected;
      ASSERT_EQ(CheckTokenMembership(&*token, group, &member), kSuccess);
      EXPECT_EQ(member, expected) << text::Utf16ToUtf8Lossy(group.Text());
      // A null token stands for the process's own, so it has to agree with the one opened above.
      ASSERT_EQ(CheckTokenMembership(nullptr, group, &member), kSuccess);
      EXPECT_EQ(member, expected);
    }
  }
  EXPECT_EQ(OpenThreadToken(kTokenQuery, true).error(), kErrorNoToken);
  EXPECT_EQ(CheckTokenMembership(nullptr, UsersSid(), nullptr), kErrorInvalidParameter);
}

// A domain member nests its domain's Domain Admins in Administrators and
// Domain Users in Users; the account's direct local groups stay empty.
TEST_F(AccountDirectoryTest, ADomainAccountsTokenHoldsItsGlobalGroupsAndWhatTheyNest) {
  // bob joins only the domain's group. The Administrators entry expected in his token therefore
  // has to come from nesting, and it is enabled because the fixture allows machine writes.
  ASSERT_TRUE(AddGroupMember(u"CORP\\Domain Admins", u"CORP", u"bob").ok());
  ASSERT_TRUE(AddGroupMember(u"NEAR\\Domain Admins", u"NEAR", u"dave").ok());
  LogOn(u"CORP", u"bob");
  auto bob = OpenProcessToken(kTokenQuery);
  ASSERT_TRUE(bob) << bob.error();
  // Each global group is followed at once by the local group that contains it, so the list shows
  // how the token was expanded.
  EXPECT_EQ(bob->groups(), (std::vector<SidAndAttributes>{{EveryoneSid(), kEnabled},
                                                          {SidOf(u"CORP\\Domain Admins"), kEnabled},
                                                          {AdministratorsSid(), kEnabled},
                                                          {SidOf(u"CORP\\Domain Users"), kEnabled},
                                                          {UsersSid(), kEnabled}}));
  EXPECT_EQ(LocalGroups(u"CORP\\bob"), Groups{});

  // A trusted domain's groups are its own: nothing of this computer's.
  LogOn(u"NEAR", u"dave");
  auto dave = OpenProcessToken(kTokenQuery);
  ASSERT_TRUE(dave) << dave.error();
  EXPECT_EQ(dave->groups(), (std::vector<SidAndAttributes>{{EveryoneSid(), kEnabled},
                                                           {SidOf(u"NEAR\\Domain Admins"), kEnabled},
                                                           {SidOf(u"NEAR\\Domain Users"), kEnabled}}));

  // An account removed after its logon has no token.
  ASSERT_TRUE(RemoveAccount(u"NEAR", u"dave").ok());
  // The session still has its logon, so the error is that the name no longer maps, not that nobody
  // is logged on.
  EXPECT_EQ(OpenProcessToken(kTokenQuery).error(), kErrorNoneMapped);
}

// Only an elevated process holds the shutdown privilege, and a restart is
// recorded only once this process has enabled it.
TEST_F(AccountDirectoryTest, ARestartNeedsTheShutdownPrivilegeEnabled) {
  // Gives 99 when the count cannot be read, a number that no check below expects, so a read
  // failure is not mistaken for zero restarts.
  const auto Restarts = [] {
    auto count = RestartRequestCount();
    return count ? *count : 99u;
  };
  LogOn(u".", u"alice");
  // The process is elevated here and so holds the privilege, but holding it is not enough until it
  // has been enabled.
  EXPECT_EQ(ExitWindowsEx(kEwxReboot, 0), kErrorPrivilegeNotHeld);
  registry::SetMachineWriteAllowedForTesting(false);
  auto filtered = OpenProcessToken(kTokenAdjustPrivileges | kTokenQuery);
  ASSERT_TRUE(filtered);
  // The token has adjust access, so this code means that the privilege is not in the token at all.
  EXPECT_EQ(filtered->AdjustPrivilege(kShutdownPrivilege, true), kErrorNotAllAssigned);
  EXPECT_EQ(ExitWindowsEx(kEwxReboot, 0), kErrorPrivilegeNotHeld);

  registry::SetMachineWriteAllowedForTesting(true);
  auto query_only = OpenProcessToken(kTokenQuery);
  ASSERT_TRUE(query_only);
  // The reverse of the case above: the privilege is there, but the token was opened without the
  // right to change it.
  EXPECT_EQ(query_only->AdjustPrivilege(kShutdownPrivilege, true), kErrorAccessDenied);
  auto token = OpenProcessToken(kTokenAdjustPrivileges | kTokenQuery);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->AdjustPrivilege(u"SeDebugPrivilege", true), kErrorNoSuchPrivilege);
  ASSERT_EQ(token->AdjustPrivilege(kShutdownPrivilege, true), kSuccess);
  // The privilege is enabled by now, so these two are refused for their flags alone: only a plain
  // reboot is accepted, with nothing added to it.
  EXPECT_EQ(ExitWindowsEx(0x1, 0), kErrorInvalidParameter);
  EXPECT_EQ(ExitWindowsEx(kEwxReboot | 0x4, 0), kErrorInvalidParameter);
  EXPECT_EQ(Restarts(), 0u);
  ASSERT_EQ(ExitWindowsEx(kEwxReboot, 0), kSuccess);
  // A second request is not merged with the first; each successful call adds one to the count.
  ASSERT_EQ(ExitWindowsEx(kEwxReboot, 0), kSuccess);
  EXPECT_EQ(Restarts(), 2u);
  ASSERT_TRUE(ClearRestartRequests().ok());
  EXPECT_EQ(Restarts(), 0u);
  // The change applies to the process and not just to this token object, since ExitWindowsEx takes
  // no token and still sees it.
  ASSERT_EQ(token->AdjustPrivilege(kShutdownPrivilege, false), kSuccess);
  EXPECT_EQ(ExitWindowsEx(kEwxReboot, 0), kErrorPrivilegeNotHeld);
}

// The store is root's: another user maps the well-known names without it,
// and learns nothing of the accounts or of the session's logon.
TEST_F(AccountDirectoryTest, AnotherUserMapsWellKnownNamesOnly) {
  // Logged on before the child starts, so its "not logged on" answers below come from who is
  // asking and not from an empty session.
  LogOn(u".", u"alice");
  testing::LetOthersReachSockets(root());
  // A failed gtest check in another process would not reach this one, so each step returns a
  // number of its own. Join passes it back, and the number tells which step failed.
  testing::ChildProcess child([](testing::Link&) {
    if (!testing::BecomeNobody()) return 2;
    Sid sid;
    std::u16string domain;
    SidNameUse use{};
    if (LookupAccountNameW(nullptr, u"BUILTIN\\Administrators", &sid, &domain, &use) != kSuccess ||
        sid != AdministratorsSid()) {
      return 10;
    }
    if (LookupAccountSidW(nullptr, EveryoneSid(), &domain, &domain, &use) != kSuccess) return 11;
    // Denied rather than unmapped: the caller learns that it may not look, not whether such an
    // account exists.
    if (LookupAccountNameW(nullptr, u"alice", &sid, &domain, &use) != kErrorAccessDenied) return 12;
    std::uint32_t size = 0;
    if (GetUserNameExW(kNameSamCompatible, nullptr, &size) != kErrorNotLoggedOn) return 13;
    if (OpenProcessToken(kTokenQuery).error() != kErrorNotLoggedOn) return 14;
    return 0;
  });
  EXPECT_EQ(child.Join(), 0);
}

}  // namespace
}  // namespace torven::platform
