/*
 * Drives the trvaccounts command line in process, through RunTrvaccounts with string streams for
 * input, output and errors, and checks exit codes and wording. Commands build on each other within
 * a test: a domain or trust has to be stored before an account in it can be added, and an account
 * before it can log on, join a group or be removed. Some results are also read back through the
 * platform's own calls, to show that the tool changed the real account store. The fixture allows
 * machine writes and shortens password hashing, and undoes both at the end.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/accounts.h"
#include "platform/registry.h"
#include "platform/tools/tool_messages.h"
#include "platform/tools/trvaccounts_cli.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::tools {
namespace {

// Sanitizer builds make every round slow; the count is not what is tested.
constexpr std::uint32_t kQuickHashIterations = 1000;

class TrvaccountsTest : public testing::MachineRootTest {
 protected:
  TrvaccountsTest() {
    registry::SetMachineWriteAllowedForTesting(true);
    SetPasswordHashIterationsForTesting(kQuickHashIterations);
  }
  ~TrvaccountsTest() override {
    registry::SetMachineWriteAllowedForTesting(std::nullopt);
    SetPasswordHashIterationsForTesting(0);
  }

  int Run(std::vector<std::string> args, const std::string& input = {}) {
    std::istringstream in(input);
    // Both streams are emptied for each run, so a test sees only what the latest command wrote.
    out_.str({});
    err_.str({});
    return RunTrvaccounts(args, in, out_, err_);
  }

  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(TrvaccountsTest, AccountsTakeTheirPasswordsFromStandardInputAndListWithoutThem) {
  ASSERT_EQ(Run({"domain", "CORP", "--dns", "corp.example"}), kExitOk);
  // The password line ends in CR LF here and in LF at the logon below, which still gets as far as
  // the must-change check; the line ending is not part of the password.
  ASSERT_EQ(Run({"add", "alice", "--flags", "must-change,no-interactive"}, "Secret-1\r\n"), kExitOk);
  ASSERT_EQ(Run({"add", "CORP\\bob", "--upn", "bob@corp.example"}, "Secret-2\n"), kExitOk);
  ASSERT_EQ(Run({"list"}), kExitOk);
  EXPECT_EQ(out_.str(),
            ".\\alice\tupn=-\tflags=must-change,no-interactive\n"
            "CORP\\bob\tupn=bob@corp.example\tflags=none\n");

  LogonToken token;
  // A user principal name carries its own domain, so the domain argument stays empty.
  EXPECT_EQ(LogonUserW(u"bob@corp.example", u"", u"Secret-2", LOGON32_LOGON_INTERACTIVE, 0, &token), kSuccess);
  // The password is right, but must-change is still set: 1907 is the system's code for a password
  // that has to be changed before logging on.
  EXPECT_EQ(Run({"logon", "alice"}, "Secret-1\n"), kExitFailed);
  EXPECT_NE(out_.str().find("1907"), std::string::npos);
  // The word none clears the flags, after which a logon with the new password goes through.
  ASSERT_EQ(Run({"flags", "alice", "none"}), kExitOk);
  ASSERT_EQ(Run({"password", "alice"}, "Secret-3\n"), kExitOk);
  EXPECT_EQ(Run({"logon", "alice"}, "Secret-3\n"), kExitOk);
  ASSERT_EQ(Run({"remove", "alice"}), kExitOk);
  EXPECT_EQ(Run({"remove", "alice"}), kExitFailed);
}

// A refused change names the account and says why in the system's words,
// with the number after them.
TEST_F(TrvaccountsTest, RefusedChangesSayWhatAndWhyInWords) {
  ASSERT_EQ(Run({"add", "joe"}, "Secret-1\n"), kExitOk);
  struct Case {
    std::vector<std::string> args;
    std::string_view said;
  };
  const Case cases[] = {
      {{"add", "joe"}, "trvaccounts: cannot add the account joe: the account already exists (2224)\n"},
      {{"remove", "ann"}, "trvaccounts: cannot remove the account ann: the user name could not be found (2221)\n"},
      {{"password", "ann"}, "trvaccounts: cannot set the password of ann: the user name could not be found (2221)\n"},
      {{"flags", "ann", "none"}, "trvaccounts: cannot set the flags of ann: the user name could not be found (2221)\n"},
  };
  for (const Case& c : cases) {
    // Each command gets a password line, so that add and password have one to read and are refused
    // because of the account, not for want of input.
    EXPECT_EQ(Run(c.args, "Secret-2\n"), kExitFailed) << c.said;
    EXPECT_EQ(err_.str(), c.said);
  }
}

// What the platform's accounts do not take is refused in words before
// anything is stored: names and passwords to 256 characters, passwords
// without NUL, domains the machine knows.
TEST_F(TrvaccountsTest, AddRefusesWhatAnAccountCannotHold) {
  // CORP becomes the primary domain and FAR a trusted one, so the rows below can use both, and
  // NOPE is the only domain the machine does not know. FAR is found even when written in small
  // letters.
  ASSERT_EQ(Run({"domain", "CORP"}), kExitOk);
  ASSERT_EQ(Run({"trust", "FAR"}), kExitOk);
  struct Case {
    std::string name;
    std::string password;
    int status;
    std::string_view said;
  };
  // Sizes sit on both sides of the limit: 256 characters pass and 257 do not. The 128 invalid
  // bytes become 128 replacement characters, which take 384 bytes in UTF-8, so a limit counted in
  // converted bytes would wrongly refuse them. The explicit length of 10 keeps the NUL and what
  // follows it in the string.
  const Case cases[] = {
      {std::string(256, 'a'), "pw\n", kExitOk, ""},
      {std::string(257, 'b'), "pw\n", kExitUsage, "an account name is at most 256 characters"},
      {"c1", std::string(256, 'p') + "\n", kExitOk, ""},
      {"c2", std::string(128, '\xC3') + "\n", kExitOk, ""},  // invalid UTF-8: each byte one replacement character
      {"c3", std::string(257, 'p') + "\n", kExitUsage, "longer than 256 characters or holds a NUL"},
      {"c4", std::string("pass\0word\n", 10), kExitUsage, "longer than 256 characters or holds a NUL"},
      {"CORP\\c5", "pw\n", kExitOk, ""},
      {"far\\c6", "pw\n", kExitOk, ""},
      {"NOPE\\c7", "pw\n", kExitFailed,
       "cannot add the account NOPE\\c7: the domain NOPE is neither this computer's (.) nor its primary domain nor a "
       "trusted one (1355)"},
  };
  for (const Case& c : cases) {
    // The name is cut to 8 characters to keep a failure message readable when it is 256 long.
    EXPECT_EQ(Run({"add", c.name}, c.password), c.status) << c.name.substr(0, 8) << ": " << err_.str();
    if (!c.said.empty()) EXPECT_NE(err_.str().find(c.said), std::string::npos) << err_.str();
  }
  ASSERT_EQ(Run({"list"}), kExitOk);
  // The refused names must not show up in the list; four b's are enough to find the one that was
  // too long.
  for (const char* absent : {"bbbb", "c3", "c4", "c7"}) EXPECT_EQ(out_.str().find(absent), std::string::npos);
}

// A password far past the limit is refused having read little more than
// the limit: standard input is never taken whole.
TEST_F(TrvaccountsTest, AnEndlessPasswordIsRefusedAfterABoundedRead) {
  // Eight MiB without a line end, so only the tool's own limit can stop the read. Run is not used
  // because it keeps its input stream to itself.
  std::istringstream in(std::string(8 << 20, 'p'));
  EXPECT_EQ(RunTrvaccounts({"add", "ann"}, in, out_, err_), kExitUsage);
  EXPECT_LT(in.tellg(), 4096);
}

TEST_F(TrvaccountsTest, GroupMembersAreAddedAndRemovedAndRefusalsSayWhy) {
  ASSERT_EQ(Run({"domain", "CORP"}), kExitOk);
  ASSERT_EQ(Run({"add", "alice"}, "pw\n"), kExitOk);
  ASSERT_EQ(Run({"add", "CORP\\bob"}, "pw\n"), kExitOk);
  ASSERT_EQ(Run({"group", "add", "Administrators", "alice"}), kExitOk);
  EXPECT_EQ(out_.str(), "member added\n");
  ASSERT_EQ(Run({"group", "add", "CORP\\Domain Admins", "CORP\\bob"}), kExitOk);
  std::vector<std::u16string> groups;
  ASSERT_EQ(NetUserGetLocalGroups(nullptr, u"alice", 0, 0, &groups), kSuccess);
  // Users, and Domain Users for bob below, are reported although no command put either account
  // there.
  EXPECT_EQ(groups, (std::vector<std::u16string>{u"Administrators", u"Users"}));
  // bob exists only in CORP, so this call names a server, while the one for alice passes null for
  // this machine.
  ASSERT_EQ(NetUserGetGroups(u"\\\\CORP-DC", u"bob", 0, &groups), kSuccess);
  EXPECT_EQ(groups, (std::vector<std::u16string>{u"Domain Admins", u"Domain Users"}));
  ASSERT_EQ(Run({"group", "remove", "Administrators", "alice"}), kExitOk);
  EXPECT_EQ(out_.str(), "member removed\n");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string_view said;
  };
  // The first row repeats the removal just done, so alice is no longer a member. Refusals by the
  // account store exit with kExitFailed, and command lines that make no sense with kExitUsage.
  const Case cases[] = {
      {{"group", "remove", "Administrators", "alice"}, kExitFailed,
       "trvaccounts: cannot remove alice from the group Administrators: the specified account name is not a member "
       "of the group (1377)\n"},
      {{"group", "add", "Power Users", "alice"}, kExitFailed,
       "trvaccounts: cannot add alice to the group Power Users: the group name could not be found (2220)\n"},
      {{"group", "add", "Users", "nobody"}, kExitFailed,
       "trvaccounts: cannot add nobody to the group Users: the user name could not be found (2221)\n"},
      {{"group", "join", "Users", "alice"}, kExitUsage, "trvaccounts: group takes add or remove, not 'join'\n"},
      {{"group", "add", "Users"}, kExitUsage, "trvaccounts: wrong number of arguments for 'group'\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.said;
    EXPECT_EQ(err_.str(), c.said);
  }
  // Turned off only now, since the setup above had to write. alice is out of the group again, so
  // the refusal comes from the write switch and not from an existing membership.
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(Run({"group", "add", "Administrators", "alice"}), kExitFailed);
  EXPECT_NE(err_.str().find("needs root"), std::string::npos) << err_.str();
}

TEST_F(TrvaccountsTest, WrongCommandLinesAndRefusedWritesSaySo) {
  EXPECT_EQ(Run({"add", "alice", "--flags", "sleepy"}, "x\n"), kExitUsage);
  // A password given as an argument is a usage error; the tool takes it from standard input only.
  EXPECT_EQ(Run({"add", "alice", "Secret-on-the-command-line"}), kExitUsage);
  EXPECT_EQ(Run({"trust", "FAR", "--flags", "ten"}), kExitUsage);
  EXPECT_EQ(Run({"rename", "alice"}), kExitUsage);
  // The same kind of command with a valid form now gets past the parsing and fails at the write.
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(Run({"add", "alice"}, "x\n"), kExitFailed);
  EXPECT_NE(err_.str().find("root"), std::string::npos);
}

}  // namespace
}  // namespace torven::platform::tools
