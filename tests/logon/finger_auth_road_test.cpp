// The logon screen's authentication run on the real stack: the PROVIDER
// setting's ModalHub.TorvenModalityProvider over the file authentication
// provider, the finger-vein provider and a simulated K-7 (finger_logon_stack.h).
// Fingers enrolled for accounts of this computer become those accounts when
// laid at the service provider's guide dialogs, ready for the Windows logon;
// another finger is refused. Both hold with the logon filter off and on: the
// filter grades genuine fingers' templates and lets their matches stand.
#include <gtest/gtest.h>

#include "logon/common/module_resources.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/common/winlogon/winlogon_values.h"
#include "logon/resources/logon_resources.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/accounts.h"
#include "platform/event_log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/logon/support/logon_fixture.h"
#include "tests/modalhub/adapter/finger_logon_stack.h"

namespace torven {
namespace {

using vein::testing::kStackComputer;

constexpr std::uint64_t kAlice = 0xA11CE1, kBob = 0xB0B;
constexpr int kAttempts = 3;  // the modality provider's retries of a failed match

struct Account {
  std::u16string domain, user, password;
  bool operator==(const Account&) const = default;
};

// The parameter is the filter's Enable value.
class FingerAuthRoadTest : public vein::testing::FingerLogonStackTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  FingerAuthRoadTest() {
    logon::SetModuleResources(&logon::CredProvResources());
    platform::SetPasswordHashIterationsForTesting(1);
    StoreValue(testing::kGinaKey, u"PROVIDER", u"ModalHub.TorvenModalityProvider");
    // The finger-vein service provider's UUID for the modality provider.
    auto gina = platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, testing::kGinaKey,
                                              platform::registry::Access::kAll);
    EXPECT_TRUE(gina.ok() && gina->SetDword(u"USE_ALGORITHM", 2).ok());
    auto filter = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine,
                                                  std::u16string(testing::kSuiteRoot) + u"\\Filter",
                                                  platform::registry::Access::kAll);
    EXPECT_TRUE(filter.ok() && filter->SetDword(u"Enable", GetParam()).ok());
  }
  ~FingerAuthRoadTest() override {
    platform::SetPasswordHashIterationsForTesting(0);
    logon::SetModuleResources(nullptr);
  }

  // One run of the logon screen in `mode` (a typed name for mode 0) while
  // the person lays `finger` at up to `dialogs` guide dialogs.
  com::HRESULT Run(std::int32_t mode, std::u16string_view name, std::uint64_t finger, int dialogs) {
    screen_.Load();
    screen_.SetMode(mode);
    const logon::LogonName parts = logon::SplitLogonName(name);
    screen_.inputs().domain = parts.domain;
    screen_.inputs().user = parts.user;
    output_ = logon::AuthOutput{};
    com::HRESULT hr = com::E_UNEXPECTED;
    EXPECT_EQ(WithPerson(finger, dialogs, [&] { hr = screen_.Authenticate(output_); }), dialogs);
    return hr;
  }

  // What the logon that follows a run does with its account.
  platform::Win32Error LogOn() const {
    platform::LogonToken token;
    return platform::LogonUserW(std::u16string(output_.user.view()).c_str(),
                                std::u16string(output_.domain.view()).c_str(),
                                std::u16string(output_.password.view()).c_str(), platform::LOGON32_LOGON_INTERACTIVE,
                                platform::LOGON32_PROVIDER_DEFAULT, &token);
  }

  Account Verified() const {
    return {std::u16string(output_.domain.view()), std::u16string(output_.user.view()),
            std::u16string(output_.password.view())};
  }

  static std::string LastEvent() {
    const auto events = platform::ReadEvents("Torven CredProv");
    return events.ok() && !events->empty() ? events->back().strings.at(0) : std::string();
  }

  ScrnModalHubAuthCred screen_{u"LOGON"};
  logon::AuthOutput output_;
};

TEST_P(FingerAuthRoadTest, EnrolledFingersBecomeTheirAccountsAndAnotherFingerIsRefused) {
  Enrol("alice", "Wisteria-2026", kAlice, 1);
  Enrol("bob", "Hinoki-77", kBob, 2);
  ASSERT_TRUE(platform::AddAccount({u".", u"alice", u"", 0}, u"Wisteria-2026").ok());
  ASSERT_TRUE(platform::AddAccount({u".", u"bob", u"", 0}, u"Hinoki-77").ok());

  // Mode 0: the name typed as a local account reaches the records of this computer.
  ASSERT_EQ(Run(0, u".\\alice", kAlice, 1), com::S_OK) << platform::text::Utf16ToUtf8Lossy(output_.message);
  EXPECT_EQ(Verified(), (Account{kStackComputer, u"alice", u"Wisteria-2026"}));
  EXPECT_EQ(output_.message, u"");
  EXPECT_EQ(LogOn(), platform::kSuccess);
  // With the filter on, a capture whose template grades class 1 keeps the
  // match and adds the filter's warning (fc:...) to the entry.
  const std::string success = platform::text::Utf16ToUtf8Lossy(
      logon::LoadModuleString(501) + logon::FormatLogonTarget(kStackComputer, u"alice", u"alice"));
  const std::string logged = LastEvent();
  EXPECT_TRUE(logged.starts_with(success)) << logged;
  if (GetParam() == 0) {
    EXPECT_EQ(logged, success);
  }

  // Mode 1: whoever lays a finger.
  ASSERT_EQ(Run(1, u"", kBob, 1), com::S_OK) << platform::text::Utf16ToUtf8Lossy(output_.message);
  EXPECT_EQ(Verified(), (Account{kStackComputer, u"bob", u"Hinoki-77"}));
  EXPECT_EQ(LogOn(), platform::kSuccess);

  // Bob's finger for alice: every attempt fails, the failure is counted and
  // the screen says so.
  EXPECT_EQ(Run(0, u"alice@WORKSTATION7", kBob, kAttempts), logon::kFailedMatch);
  EXPECT_EQ(Verified(), Account{});
  EXPECT_EQ(output_.message, logon::LoadModuleString(logon::kIdsAuthenticationFailed));
  EXPECT_EQ(screen_.lock_out().failures(), 1u);
  EXPECT_EQ(LastEvent(), platform::text::Utf16ToUtf8Lossy(logon::LoadModuleString(502)));
}

INSTANTIATE_TEST_SUITE_P(Filter, FingerAuthRoadTest, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) { return info.param == 1 ? "On" : "Off"; });

}  // namespace
}  // namespace torven
