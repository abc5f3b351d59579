// The authentication run of the tile provider's screen against a scripted
// modality provider: outcomes, messages, event-log entries, the lock-out on
// the fake clock, the filter judgement and the identification calls.
#include <gtest/gtest.h>

#include "logon/common/module_resources.h"
#include "logon/common/screen/error_text.h"
#include "logon/common/winlogon/winlogon_values.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/text.h"
#include "tests/logon/support/logon_fixture.h"
#include "tests/modalhub/modality_provider/component_doubles.h"
#include "tests/modalhub/modality_provider_double.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven {
namespace {

using testing::kGinaKey;
using testing::ModalityProviderDouble;

// File times count in units of 100 ns, ten million to the second.
constexpr std::uint64_t kUnitsPerSecond = 10'000'000;

// Event records hold UTF-8 while module strings are UTF-16, so expected texts are converted before
// they are compared.
std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

// Runs one screen against one provider double. A test scripts the double's fields, calls Run, then
// checks the result, message_, the recorded calls and the event log.
class AuthRunTest : public testing::LogonServersTest {
 protected:
  void SetUp() override {
    LogonServersTest::SetUp();
    made_ = ModalityProviderDouble::Make(&provider_);
    ASSERT_TRUE(made_);
    // The hook hands out the same double on every run and reads create_result_ at the time of the
    // call, so a test can make creation fail between two runs.
    screen_.run().create_provider = [this](com::ComPtr<modalhub::IMHubModalityProvider>* out) {
      *out = made_;
      return create_result_;
    };
  }

  // Domain and user are filled in for every mode, which lets the identification test check that
  // the name isn't passed on.
  com::HRESULT Run(std::int32_t mode, logon::AuthOutput& output) {
    screen_.SetMode(mode);
    screen_.inputs().domain = u"CORP";
    screen_.inputs().user = u"alice";
    return screen_.Authenticate(output);
  }
  // Keeps the message in message_ for tests that don't need the account output.
  com::HRESULT Run(std::int32_t mode) {
    logon::AuthOutput output;
    const com::HRESULT hr = Run(mode, output);
    message_ = output.message;
    return hr;
  }

  // A log that can't be read counts as empty.
  static std::vector<platform::EventRecord> Events() {
    auto events = platform::ReadEvents("Torven CredProv");
    return events.ok() ? *events : std::vector<platform::EventRecord>{};
  }
  static std::u16string Str(std::uint32_t id) { return logon::LoadModuleString(id); }
  // The screen's failure text: string 65282 alone, or followed by a blank line, a label and the
  // detail.
  static std::u16string Failed(std::u16string_view detail) {
    return detail.empty() ? Str(65282) : Str(65282) + u"\n\n詳細: " + std::u16string(detail);
  }

  com::ComPtr<modalhub::IMHubModalityProvider> made_;
  ModalityProviderDouble* provider_ = nullptr;
  com::HRESULT create_result_ = com::S_OK;
  ScrnModalHubAuthCred screen_{u"LOGON"};
  std::u16string message_;
};

// Mode 0 verifies the named account. The test supplies no password, so the one in the output comes
// from the provider's side.
TEST_F(AuthRunTest, VerifiedPersonBecomesTheirAccount) {
  SetDword(kGinaKey, u"SHOW_AUTH_STATUS", 1);
  screen_.inputs().bsp_uuid = u"{57931AE4-DF67-D544-80E3-64935D21B642}";
  logon::AuthOutput output;
  ASSERT_EQ(Run(0, output), com::S_OK);
  EXPECT_EQ(output.domain.view(), u"CORP");
  EXPECT_EQ(output.user.view(), u"alice");
  EXPECT_EQ(output.password.view(), u"secret");
  EXPECT_EQ(output.message, u"");
  ASSERT_EQ(provider_->calls.size(), 1u);
  EXPECT_EQ(provider_->calls[0].member, "VerifyAccount");
  EXPECT_EQ(provider_->calls[0].group, u"CORP");
  EXPECT_EQ(provider_->calls[0].name, u"alice");
  EXPECT_EQ(provider_->calls[0].operation_type, 2);
  EXPECT_EQ(provider_->initialized_with, u"{57931AE4-DF67-D544-80E3-64935D21B642}");
  EXPECT_EQ(provider_->show_status, std::vector<com::LONG>{1});
  EXPECT_EQ(provider_->enable_evaluation, std::vector<com::LONG>{0});
  // The mode is remembered after a success; the tests of failed runs check that the value stays
  // absent.
  EXPECT_EQ(Dword(kGinaKey, u"LAST_LOGON_MODE"), 0u);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_id, 0x40000000u);
  EXPECT_EQ(events[0].strings[0], Utf8(Str(501) + logon::FormatLogonTarget(u"CORP", u"alice", u"Alice")));
}

TEST_F(AuthRunTest, FailedMatchesLockTheScreenForThePeriod) {
  platform::FakeClock clock;
  provider_->matched = false;
  // No LOCK_THRESHOLD is set, so the default applies: nine failures leave the screen open and the
  // tenth locks it.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(Run(0), logon::kFailedMatch);
  EXPECT_EQ(message_, Str(65282));
  EXPECT_FALSE(screen_.IsLocked());
  ASSERT_EQ(Run(0), logon::kFailedMatch);
  EXPECT_TRUE(screen_.IsLocked());
  // The fake clock stands still between calls, so the end can be compared exactly: 300 s is
  // 3,000,000,000 units after now.
  EXPECT_EQ(screen_.lock_out().end(), platform::clock::FileTimeNow() + 300 * kUnitsPerSecond);
  const auto events = Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].strings[0], Utf8(Str(509)));  // then the failure's own entry
  EXPECT_FALSE(Dword(kGinaKey, u"LAST_LOGON_MODE").has_value());

  // Advance takes milliseconds. After 299 s the lock holds; one more second reaches the end
  // exactly, and the screen is open again with the failure count back at 0.
  clock.Advance(299'000);
  EXPECT_TRUE(screen_.IsLocked());
  clock.Advance(1'000);
  EXPECT_FALSE(screen_.IsLocked());
  EXPECT_EQ(screen_.lock_out().failures(), 0u);
}

TEST_F(AuthRunTest, SuccessResetsAndOtherErrorsAreNotCounted) {
  // With a threshold of 3, two failures stop one short of the lock, and the success after them has
  // to bring the count back to 0.
  SetDword(kGinaKey, u"LOCK_THRESHOLD", 3);
  provider_->matched = false;
  Run(0);
  Run(0);
  provider_->matched = true;
  ASSERT_EQ(Run(0), com::S_OK);
  EXPECT_EQ(screen_.lock_out().failures(), 0u);

  provider_->call_result = com::E_ACCESSDENIED;
  // Each error is shown as its text and its code in eight lower-case hex digits, joined by a
  // newline: 0x12 becomes (00000012).
  provider_->errors = {{u"sensor gone", 0xABCD}, {u"again", 0x12}};
  // Three runs would reach the threshold if these errors counted as failed matches.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Run(0), com::E_ACCESSDENIED);
  EXPECT_FALSE(screen_.IsLocked());
  EXPECT_EQ(message_, Failed(u"sensor gone(0000abcd)\nagain(00000012)"));
  // The log entry puts the detail straight after string 502, without the label that the screen
  // message has.
  EXPECT_EQ(Events().back().strings[0], Utf8(Str(502) + u"sensor gone(0000abcd)\nagain(00000012)"));
}

// The provider reports a match in every case here, so the evaluation code alone decides the
// outcome. Codes 0x3F1 and 0x3F0 differ only in the last digit, yet the first turns the match into
// a failure and the second has no effect.
TEST_F(AuthRunTest, FilterCodesJudgeAVerificationThatMatched) {
  SetDword(std::u16string(testing::kSuiteRoot) + u"\\Filter", u"Enable", 1);
  struct Case {
    com::ULONG code;
    com::HRESULT result;
    std::u16string event_detail;  // appended to the entry's text
    std::u16string message;
  };
  const std::u16string target = logon::FormatLogonTarget(u"CORP", u"alice", u"Alice");
  // The code itself goes to the event log only: for 0x3F1 the entry ends in (fc:000003f1), while
  // the screen shows string 1001. For 0x111 the logon succeeds and just the entry mentions the
  // filter.
  const Case cases[] = {
      {0x3F1, logon::kFailedMatch, u"フィルター条件に一致しました。(fc:000003f1)", Failed(Str(1001))},
      {0xFF1, com::S_OK, target, u""},
      {0x3F0, com::S_OK, target, u""},  // level 0 is 0: never judged
      {0x111, com::S_OK, target + u"フィルター条件に一致しましたが、認証を続行しました。(fc:00000111)", u""},
  };
  for (const Case& c : cases) {
    provider_->evaluation_code = c.code;
    EXPECT_EQ(Run(0), c.result) << c.code;
    EXPECT_EQ(message_, c.message) << c.code;
    const std::u16string entry = Str(c.result == com::S_OK ? 501 : 502) + c.event_detail;
    EXPECT_EQ(Events().back().strings[0], Utf8(entry)) << c.code;
    // The filter setting is what makes the run ask for an evaluation; without it the first test
    // sees 0 here.
    EXPECT_EQ(provider_->enable_evaluation.back(), 1);
  }
}

TEST_F(AuthRunTest, IdentificationCallFollowsSequentialAndGroupModes) {
  struct Case {
    bool sequential;
    bool group_mode;
    std::string member;
    com::LONG group_type;
    std::u16string group;
  };
  // The group type is 0 or 2 on the sequential calls and -1 on the other two. The group name is in
  // the inputs for each case but reaches the provider only in group mode.
  const Case cases[] = {
      {true, false, "SequentialIdentifyAccount", 0, u""},
      {false, false, "IdentifyAccount", -1, u""},
      {true, true, "SequentialIdentifyAccount", 2, u"sales"},
      {false, true, "GroupIdentifyAccount", -1, u"sales"},
  };
  // No setting is written in this test, so the key that the LAST_ values are read from is made
  // first.
  MakeKey(kGinaKey);
  // The group cases have to come last: LAST_GROUP_NAME must be absent after the first two, and
  // nothing in this test removes it once a group case has written it.
  for (const Case& c : cases) {
    screen_.inputs().sequential_mode = c.sequential;
    screen_.inputs().group_mode = c.group_mode;
    screen_.inputs().group = u"sales";
    // Cleared so that the size check counts this run's call alone.
    provider_->calls.clear();
    ASSERT_EQ(Run(1), com::S_OK) << c.member;
    ASSERT_EQ(provider_->calls.size(), 1u);
    const ModalityProviderDouble::Call& call = provider_->calls[0];
    EXPECT_EQ(call.member, c.member);
    EXPECT_EQ(call.group_type, c.group_type) << c.member;
    EXPECT_EQ(call.group, c.group) << c.member;
    EXPECT_EQ(call.identity_type, 1);
    EXPECT_EQ(call.operation_type, 2);
    EXPECT_EQ(call.name, u"");
    EXPECT_EQ(Text(kGinaKey, u"LAST_GROUP_NAME").has_value(), c.group_mode) << c.member;
    EXPECT_EQ(Dword(kGinaKey, u"LAST_LOGON_MODE"), 1u);
  }
}

// The same evaluation code and excluded count serve both runs. With a match the logon succeeds and
// the count goes into the log entry; without one the screen gives string 1001 as the reason.
TEST_F(AuthRunTest, ExcludedFingersAreReportedAndBlamedOnlyOnFailure) {
  provider_->evaluation_code = 0x231;
  provider_->excluded = 2;
  ASSERT_EQ(Run(1), com::S_OK);
  EXPECT_NE(Events().back().strings[0].find(Utf8(u"2 本")), std::string::npos);
  provider_->matched = false;
  EXPECT_EQ(Run(1), logon::kFailedMatch);
  EXPECT_EQ(message_, Failed(Str(1001)));
}

// The provider answers, but with results that can't be used: no item, an item of the wrong
// interface, or a text that doesn't convert to a boolean. Each gives its own error, and neither an
// account nor LAST_LOGON_MODE may be left behind.
TEST_F(AuthRunTest, MalformedResultsFailWithoutAnAccount) {
  struct Case {
    const char* what;
    int matches;
    bool non_match_item;
    std::u16string result_text;
    std::int32_t mode;
    com::HRESULT expected;
  };
  const Case cases[] = {
      {"empty collection", 0, false, u"", 1, com::E_FAIL},
      {"not a match result", 1, true, u"", 1, com::E_NOINTERFACE},
      {"result not a bool", 1, false, u"maybe", 0, com::DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    provider_->matches = c.matches;
    provider_->non_match_item = c.non_match_item;
    provider_->result_text = c.result_text;
    logon::AuthOutput output;
    EXPECT_EQ(Run(c.mode, output), c.expected) << c.what;
    EXPECT_EQ(output.user.get(), nullptr) << c.what;
    EXPECT_FALSE(output.message.empty()) << c.what;
    EXPECT_FALSE(Dword(kGinaKey, u"LAST_LOGON_MODE").has_value()) << c.what;
  }
}

TEST_F(AuthRunTest, CancelOtherModesAndMissingProvidersEndQuietlyOrWithTheirText) {
  // S_FALSE stands for a cancel: it is returned as it is, with no message and no log entry. The
  // unsupported mode 5 is just as quiet, though it returns an error.
  provider_->call_result = com::S_FALSE;
  EXPECT_EQ(Run(0), com::S_FALSE);
  EXPECT_EQ(message_, u"");
  EXPECT_EQ(Run(5), com::E_FAIL);
  EXPECT_EQ(message_, u"");
  EXPECT_TRUE(Events().empty());

  create_result_ = com::REGDB_E_CLASSNOTREG;
  EXPECT_EQ(Run(0), com::REGDB_E_CLASSNOTREG);
  EXPECT_EQ(message_, Failed(u"Class not registered\r\n"));

  // Mode 2 on a machine without the server product's password provider.
  screen_.inputs().password = SecureString(u"pw");
  // create_result_ still holds the class-not-registered error, so the different result shows that
  // mode 2 doesn't get its provider from the hook.
  EXPECT_EQ(Run(2), com::CO_E_CLASSSTRING);
  EXPECT_EQ(message_, Failed(u"Invalid class string\r\n"));
  // Just the two failed creations are logged; the cancel and mode 5 added nothing.
  EXPECT_EQ(Events().size(), 2u);
}

TEST_F(AuthRunTest, NetworkEventsReachTheSinkOnlyDuringTheVerification) {
  provider_->network_event = std::pair<com::LONG, com::LONG>{0, 1};
  ASSERT_EQ(Run(0), com::S_OK);
  // The sink must be disconnected by the time the run returns, or the provider would go on holding
  // it.
  EXPECT_TRUE(provider_->events().Sinks().empty());
}

// The modality provider the factory makes for the PROVIDER setting: a
// missing setting fails the run with its registry error, a ProgID with
// the double's default answer verifies.
TEST_F(AuthRunTest, ConfiguredProviderComesFromTheFactoryByTheProviderSetting) {
  // Replaces the hook from SetUp with the real factory, so provider_ and its scripted answers play
  // no part in this test.
  screen_.run().create_provider = logon::CreateConfiguredModalityProvider;
  EXPECT_EQ(Run(0), com::HRESULT_FROM_WIN32(2));
  EXPECT_EQ(message_, Failed(logon::GetErrorText(static_cast<std::uint32_t>(com::HRESULT_FROM_WIN32(2)))));
  // Registration comes before the second run because the ProgID set below has to resolve to a
  // registered class.
  ASSERT_EQ(testing::RegisterComponentDoubles(testing::ModalityComponentDoublesPath().c_str()), com::S_OK);
  SetText(kGinaKey, u"PROVIDER", u"Torven.ModalityProviderDouble");
  logon::AuthOutput output;
  ASSERT_EQ(Run(0, output), com::S_OK);
  EXPECT_EQ(output.user.view(), u"alice");
}

// Mode 2 through the server product's password provider (its stand-in),
// checking this machine's accounts.
TEST_F(AuthRunTest, PasswordModeChecksTheWindowsPasswordThroughTheServerProduct) {
  ASSERT_EQ(testing::ModalHubServersTest::RunServerExport("QuorvexPasswordProvider.dll", "DllRegisterServer"),
            com::S_OK);
  // One hashing round keeps account creation and password checks quick.
  platform::SetPasswordHashIterationsForTesting(1);
  ASSERT_TRUE(platform::AddAccount({u".", u"bob", u"", 0}, u"correct horse").ok());
  ASSERT_TRUE(platform::AddAccount({u".", u"carol", u"", platform::kAccountDisabled}, u"pw").ok());
  struct Case {
    std::u16string user;
    std::u16string password;
    com::HRESULT result;
    std::u16string message;
  };
  // Win32 error 1331 is a disabled account. As an HRESULT it becomes 0x80070533, since 1331 is
  // 0x533, and that is the code shown in the message below.
  const std::u16string disabled = logon::GetErrorText(static_cast<std::uint32_t>(com::HRESULT_FROM_WIN32(1331)));
  ASSERT_FALSE(disabled.empty());
  // The disabled account is tried with its correct password, so its state alone causes the
  // failure.
  const Case cases[] = {
      {u"bob", u"correct horse", com::S_OK, u""},
      {u"bob", u"wrong", logon::kFailedMatch, Failed(u"")},
      {u"carol", u"pw", com::HRESULT_FROM_WIN32(1331), Failed(disabled + u"(80070533)")},
  };
  for (const Case& c : cases) {
    screen_.SetMode(2);
    screen_.inputs().domain = u".";
    screen_.inputs().user = c.user;
    screen_.inputs().password = SecureString(c.password);
    logon::AuthOutput output;
    EXPECT_EQ(screen_.Authenticate(output), c.result) << Utf8(c.user);
    // Compares only as many characters as the expected message has, so the wrong-password row
    // accepts further detail after the bare failure text.
    EXPECT_EQ(output.message.substr(0, c.message.size()), c.message) << Utf8(output.message);
    if (c.result == com::S_OK) {
      EXPECT_EQ(output.password.view(), c.password);
    }
  }
  // Only the wrong password counts towards the lock-out: the success comes before it, and the
  // disabled account is a different error.
  EXPECT_EQ(screen_.lock_out().failures(), 1u);
  platform::SetPasswordHashIterationsForTesting(0);
}

}  // namespace
}  // namespace torven
