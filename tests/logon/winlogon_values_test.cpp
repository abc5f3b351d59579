/*
 * Checks how the logon settings are read from the registry and how event log entries are written.
 * A switch is looked for under the policy key first and under Winlogon only when the policy is
 * absent or of the wrong type, so a readable policy of 0 still wins. The table tests give each row
 * an empty machine root, write its values and then call the reader. The event tests write through
 * one log object and read the records back from the same source.
 */
#include "logon/common/winlogon/winlogon_values.h"

#include <gtest/gtest.h>

#include "logon/common/winlogon/mhub_event_log.h"
#include "platform/session.h"
#include "tests/logon/support/logon_fixture.h"

namespace torven {
namespace {

constexpr std::u16string_view kPolicyKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\system";
constexpr std::u16string_view kWinlogonKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr std::u16string_view kLogonUiKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI";

// A switch that the policy key holds as a DWORD and the Winlogon key as a
// DWORD (DisableCAD) or as the older text (ShutdownWithoutLogon).
struct SwitchCase {
  const char* what;
  std::optional<std::uint32_t> policy;
  // When set, the policy value is written as text and its number is not used; the number then only
  // says that a value is there.
  bool policy_is_text;
  std::optional<std::uint32_t> winlogon_dword;
  std::optional<std::u16string_view> winlogon_text;
  bool expected;
};

class WinlogonValuesTest : public testing::LogonTest {
 protected:
  // Writes the case's values of `name` into the policy and Winlogon keys.
  static void WriteSwitch(const SwitchCase& c, std::u16string_view name, std::u16string_view policy_text) {
    // The text comes from the caller, which picks one that would change the result if the reader
    // wrongly accepted a string.
    if (c.policy && c.policy_is_text) SetText(kPolicyKey, name, policy_text);
    if (c.policy && !c.policy_is_text) SetDword(kPolicyKey, name, *c.policy);
    // Both Winlogon writes go to the same value name, so a row sets at most one of them; the
    // second would replace the first.
    if (c.winlogon_dword) SetDword(kWinlogonKey, name, *c.winlogon_dword);
    if (c.winlogon_text) SetText(kWinlogonKey, name, *c.winlogon_text);
  }
};

// Only the exact value 1 turns this on. A policy of 2 reads as off and still keeps the Winlogon
// text of 1 from being used, and the text "yes" is off too.
TEST_F(WinlogonValuesTest, DontDisplayLastUserNamePolicyWinsOverTheOlderText) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> policy;
    bool policy_is_text;
    std::optional<std::u16string_view> winlogon;
    bool expected;
  };
  const Case cases[] = {
      {"nothing set", std::nullopt, false, std::nullopt, false},
      {"policy 0 beats text 1", 0, false, u"1", false},
      {"policy 1", 1, false, std::nullopt, true},
      {"policy 2", 2, false, u"1", false},
      {"text 1 alone", std::nullopt, false, u"1", true},
      {"text yes", std::nullopt, false, u"yes", false},
      {"policy of another type is unreadable", 0, true, u"1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new root for each row keeps the values of the row before from being read.
    testing::ScopedMachineRoot root;
    // The text is "0" while Winlogon says "1", so the expected true shows that the string policy
    // was skipped and not read as off.
    if (c.policy && c.policy_is_text) SetText(kPolicyKey, u"DontDisplayLastUserName", u"0");
    if (c.policy && !c.policy_is_text) SetDword(kPolicyKey, u"DontDisplayLastUserName", *c.policy);
    if (c.winlogon) SetText(kWinlogonKey, u"DontDisplayLastUserName", *c.winlogon);
    EXPECT_EQ(logon::IsDontDisplayLastUserName(), c.expected);
  }
}

// Both keys must hold a DWORD here. The row that sets a string policy of "1" against a Winlogon 0
// is the telling one: the result is false, so the string was not read as a number.
TEST_F(WinlogonValuesTest, DisableCadIsADwordOfOneUnderThePolicyKeyElseUnderWinlogon) {
  const SwitchCase cases[] = {
      {"nothing set: Ctrl+Alt+Del on", std::nullopt, false, std::nullopt, std::nullopt, false},
      {"policy 1", 1, false, std::nullopt, std::nullopt, true},
      {"policy 0 beats Winlogon 1", 0, false, 1, std::nullopt, false},
      {"policy as a string is unreadable", 1, true, 1, std::nullopt, true},
      {"policy as a string, Winlogon 0", 1, true, 0, std::nullopt, false},
      {"Winlogon as a string is unreadable too", std::nullopt, false, std::nullopt, u"1", false},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedMachineRoot root;
    WriteSwitch(c, u"DisableCAD", u"1");
    EXPECT_EQ(logon::IsCtrlAltDelDisabled(), c.expected);
  }
}

// The default is the opposite of the other two switches: when neither key can be read, shutdown is
// allowed. In the last row both values say 0, but each has the wrong type for its key, so the
// answer is still true.
TEST_F(WinlogonValuesTest, ShutdownWithoutLogonIsOnWhenUnreadableAndNeverInARemoteSession) {
  const SwitchCase cases[] = {
      {"nothing set: on", std::nullopt, false, std::nullopt, std::nullopt, true},
      {"policy 0", 0, false, std::nullopt, u"1", false},
      {"text 0", std::nullopt, false, std::nullopt, u"0", false},
      {"text 1", std::nullopt, false, std::nullopt, u"1", true},
      {"policy as a string, Winlogon DWORD: both unreadable", 0, true, 0, std::nullopt, true},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedMachineRoot root;
    WriteSwitch(c, u"ShutdownWithoutLogon", u"0");
    EXPECT_EQ(logon::IsShutdownWithoutLogon(), c.expected);
    // The registry values stay as they were, so the change to false is due to the remote session
    // alone. The object ends with the round, and the next row starts in the local session again.
    const platform::ScopedSession remote(2);
    EXPECT_FALSE(logon::IsShutdownWithoutLogon());
  }
}

// Without a stored choice the reader gives 0. The last check looks for the value in the machine's
// hive and must not find it there.
TEST_F(WinlogonValuesTest, TheShutdownChoiceLivesInTheUsersHive) {
  EXPECT_EQ(logon::GetShutdownSetting(), 0u);
  ASSERT_EQ(logon::SetShutdownSetting(64), 0u);
  EXPECT_EQ(logon::GetShutdownSetting(), 64u);
  EXPECT_FALSE(Dword(u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", u"Shutdown Setting").has_value());
}

// The name starts as "stale" so that a reader that fails without touching its output would be
// noticed.
TEST_F(WinlogonValuesTest, NameReadersEmptyTheirTextAndReturnTheRegistryError) {
  std::u16string name = u"stale";
  EXPECT_EQ(logon::GetLastLoggedOnSAMUser(name), platform::kErrorFileNotFound);
  EXPECT_EQ(name, u"");
  SetText(kLogonUiKey, u"LastLoggedOnSAMUser", u"CORP\\taro");
  SetText(kLogonUiKey, u"LastLoggedOnUser", u"taro@corp");
  // A number is stored where a text belongs, to get the wrong-type error as opposed to the one for
  // a missing value.
  SetDword(kWinlogonKey, u"GinaDLL", 1);
  EXPECT_EQ(logon::GetLastLoggedOnSAMUser(name), 0u);
  EXPECT_EQ(name, u"CORP\\taro");
  EXPECT_EQ(logon::GetLastLoggedOnUser(name), 0u);
  EXPECT_EQ(name, u"taro@corp");
  EXPECT_EQ(logon::GetRegisteredGinaDll(name), platform::kErrorInvalidData);
  // The variable held taro@corp from the call before, so a value of the wrong type empties it just
  // as a missing one does.
  EXPECT_EQ(name, u"");
}

TEST_F(WinlogonValuesTest, LogonTargetNamesTheTargetUserAndPerson) {
  EXPECT_EQ(logon::FormatLogonTarget(u"CORP", u"taro", u"山田太郎"),
            u"(ログオン先: CORP  ユーザー名: taro  登録者名: 山田太郎)");
}

class MHubEventLogTest : public testing::LogonTest {
 protected:
  // The simulated failure is not tied to a log object and would outlast the test; clearing it here
  // also covers a test that stops early.
  ~MHubEventLogTest() override { platform::FailEventSourceRegistrationForTesting(std::nullopt); }
  // A failed read is recorded as a test failure and gives an empty list, so that callers do not
  // use a result that is not there.
  static std::vector<platform::EventRecord> Events() {
    auto events = platform::ReadEvents("Torven CredProv");
    EXPECT_TRUE(events.ok());
    return events.ok() ? *events : std::vector<platform::EventRecord>{};
  }
};

// The id follows the type and not the entry number: entries 2 and 9 are both warnings and share
// 0x80000000. The top two bits are the severity of a Windows event id, 01 for information, 10 for
// a warning and 11 for an error.
TEST_F(MHubEventLogTest, EntriesHaveTheirTypeIdAndText) {
  const MHubEventLog log(u"Torven CredProv");
  struct Case {
    int entry;
    platform::EventType type;
    std::uint32_t id;
  };
  const Case cases[] = {{1, platform::EventType::kInformation, 0x40000000},
                        {2, platform::EventType::kWarning, 0x80000000},
                        {8, platform::EventType::kError, 0xC0000000},
                        {9, platform::EventType::kWarning, 0x80000000}};
  const std::u16string detail = u" 詳細";
  for (const Case& c : cases) EXPECT_TRUE(log.Report(c.entry, &detail)) << c.entry;
  const auto events = Events();
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].type, cases[i].type);
    EXPECT_EQ(events[i].event_id, cases[i].id);
    EXPECT_EQ(events[i].category, 0);
  }
  // The detail is appended with no separator of its own; the space in front of it is part of the
  // text passed in.
  EXPECT_EQ(events[2].strings, std::vector<std::string>{"パスワードの変更に失敗しました。 詳細"});
  // Numbers outside 1 to 9 count as errors when only their type is asked, although Report refuses
  // to write them, as the next test shows.
  EXPECT_EQ(MHubEventLog::GetEventType(0), platform::EventType::kError);
  EXPECT_EQ(MHubEventLog::GetEventType(10), platform::EventType::kError);
}

TEST_F(MHubEventLogTest, GatesAndFailuresWriteNothing) {
  const MHubEventLog log(u"Torven CredProv");
  // With this setting entries 1 and 8 are held back, while entry 2 still goes through further
  // down.
  SetDword(std::u16string(testing::kSuiteRoot) + u"\\LOG", u"LogGinaSetting", 0x2);
  const std::u16string detail = u"x";
  EXPECT_FALSE(log.Report(0));
  EXPECT_FALSE(log.Report(10));
  EXPECT_FALSE(log.Report(1));
  EXPECT_FALSE(log.Report(8, &detail));
  platform::FailEventSourceRegistrationForTesting(platform::kErrorAccessDenied);
  // Entry 2 passes the setting, so this false comes from the failed registration; the same call
  // succeeds once the failure is lifted.
  EXPECT_FALSE(log.Report(2));
  platform::FailEventSourceRegistrationForTesting(std::nullopt);
  EXPECT_TRUE(log.Report(2));
  // One event for the one call that returned true: the refused calls left nothing behind.
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_FALSE(MHubEventLog(u"").Report(2));
}

}  // namespace
}  // namespace torven
