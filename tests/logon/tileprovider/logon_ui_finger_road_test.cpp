// A finger at LogonUI on the real stack: LogonTileProvider.dll and the
// Windows password provider installed from their .reg files, the
// finger-vein modality provider over the user database and a simulated
// K-7, the LSA over the machine's accounts. A stranger's finger is refused
// with the run's text; alice's finger logs her on through the wrapped
// password tile, and after her session is locked, unlocks it.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/userdb/trv_db_file.h"
#include "logon/common/module_resources.h"
#include "logon/resources/logon_resources.h"
#include "platform/accounts.h"
#include "platform/com/creation.h"
#include "platform/logonui/logon_ui.h"
#include "platform/event_log.h"
#include "platform/lsa.h"
#include "platform/password_provider.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "platform/text.h"
#include "sim/finger/finger_placement.h"
#include "tests/logon/tileprovider/tile_provider_fixture.h"
#include "tests/modalhub/adapter/finger_logon_stack.h"

namespace torven {
namespace {

namespace lsa = platform::lsa;
namespace pw = platform::password_provider;
using platform::logonui::LogonUi;

constexpr std::uint64_t kAlice = 0xA11CE1, kStranger = 0x5EED;
constexpr char16_t kGinaKey[] = u"SOFTWARE\\NORTAVI SOFT\\TORVEN\\GINA";
constexpr char16_t kRootKey[] = u"SOFTWARE\\NORTAVI SOFT\\TORVEN";

class LogonUiFingerRoadTest : public vein::testing::FingerLogonStackTest {
 protected:
  LogonUiFingerRoadTest() {
    testing::InstallLogonProviders();
    EXPECT_TRUE(lsa::WriteCredentialKey().ok());
    StoreValue(kGinaKey, u"PROVIDER", u"ModalHub.TorvenModalityProvider");
    StoreValue(u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", u"GinaDLL", u"ClassicLogonShim.dll");
    StoreDword(kRootKey, u"LOGON_MODE", 0x2);  // the finger alone
    StoreDword(kGinaKey, u"LOGON_MODE_MASK", 0x2);
    platform::SetPasswordHashIterationsForTesting(1);
    EXPECT_TRUE(platform::AddAccount({u".", u"alice", u"", 0}, u"Wisteria-2026").ok());
    logon::SetModuleResources(&logon::CredProvResources());  // this side's texts, to compare
  }
  ~LogonUiFingerRoadTest() override {
    logon::SetModuleResources(nullptr);
    com::CoFreeUnusedLibraries();
  }

  static void StoreDword(std::u16string_view path, std::u16string_view name, std::uint32_t value) {
    auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, path,
                                               platform::registry::Access::kAll);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->SetDword(name, value).ok());
  }

  struct Outcome {
    bool finished = false;
    std::optional<lsa::NTSTATUS> status;  // the LSA's answer, if it was asked
    std::u16string text;
  };

  // One LogonUI for `scenario`: its one finger tile submitted while a
  // person lays `finger` at the guide dialogs. LogonUI goes, and with it
  // the module, as a new logon screen would find it.
  Outcome SubmitFinger(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, std::uint64_t finger, int dialogs) {
    Outcome outcome;
    {
      auto started = LogonUi::Start(scenario);
      EXPECT_TRUE(started.ok());
      if (!started.ok()) return outcome;
      LogonUi& logon_ui = **started;
      EXPECT_EQ(logon_ui.tiles().size(), 1u);
      EXPECT_GE(WithPerson(finger, dialogs,
                           [&] {
                             EXPECT_TRUE(logon_ui.Select(0).ok());
                             EXPECT_TRUE(logon_ui.Submit().ok());
                           }),
                1);
      outcome.finished = logon_ui.finished();
      if (logon_ui.last_submission()) outcome.status = logon_ui.last_submission()->status;
      outcome.text = logon_ui.status_text();
    }
    com::CoFreeUnusedLibraries();
    return outcome;
  }
};

TEST_F(LogonUiFingerRoadTest, StrangerIsRefusedAliceLogsOnAndUnlocksByFinger) {
  Enrol("alice", "Wisteria-2026", kAlice, 1);
  const std::uint32_t session = platform::CurrentSessionId();

  const Outcome refused = SubmitFinger(com::CPUS_LOGON, kStranger, 3);
  EXPECT_FALSE(refused.finished);
  EXPECT_EQ(refused.status, lsa::STATUS_LOGON_FAILURE);  // the empty logon the LSA refused
  EXPECT_EQ(refused.text.rfind(logon::LoadModuleString(65282), 0), 0u);
  EXPECT_FALSE(lsa::QueryLogonSession(session).has_value());

  const Outcome logged_on = SubmitFinger(com::CPUS_LOGON, kAlice, 1);
  EXPECT_TRUE(logged_on.finished);
  const auto opened = lsa::QueryLogonSession(session);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->user, u"alice");

  ASSERT_TRUE(lsa::LockWorkstation(session).ok());
  EXPECT_TRUE(SubmitFinger(com::CPUS_UNLOCK_WORKSTATION, kAlice, 1).finished);
  EXPECT_FALSE(lsa::QueryLogonSession(session)->locked);
}

// Mode 0: the person names the account, the finger verifies it.
TEST_F(LogonUiFingerRoadTest, NamedAccountVerifiedByFingerLogsOn) {
  Enrol("alice", "Wisteria-2026", kAlice, 1);
  StoreDword(kRootKey, u"LOGON_MODE", 0x1);
  StoreDword(kGinaKey, u"LOGON_MODE_MASK", 0x1);
  auto started = LogonUi::Start(com::CPUS_LOGON);
  ASSERT_TRUE(started.ok());
  LogonUi& logon_ui = **started;
  ASSERT_EQ(logon_ui.tiles().size(), 1u);
  WithPerson(kAlice, 1, [&] {
    EXPECT_TRUE(logon_ui.Select(0).ok());
    EXPECT_TRUE(logon_ui.Type(4, u"alice").ok());
    EXPECT_TRUE(logon_ui.Submit().ok());
  });
  EXPECT_TRUE(logon_ui.finished());
  EXPECT_EQ(lsa::QueryLogonSession(platform::CurrentSessionId())->user, u"alice");
}

// With the finger watch on, laying a finger starts the run by itself.
TEST_F(LogonUiFingerRoadTest, FingerLaidOnTheSensorStartsTheRun) {
  Enrol("alice", "Wisteria-2026", kAlice, 1);
  StoreDword(kGinaKey, u"AUTO_AUTH_ENABLE", 1);
  auto started = LogonUi::Start(com::CPUS_LOGON);
  ASSERT_TRUE(started.ok());
  LogonUi& logon_ui = **started;
  WithPerson(kAlice, 1, [&] {
    EXPECT_TRUE(logon_ui.Select(0).ok());  // the watch begins
    EXPECT_TRUE(sim::PlaceFinger(sensor(), kAlice).ok());
    EXPECT_TRUE(logon_ui.WaitForCredentialsChanged(60'000));
  });
  EXPECT_TRUE(logon_ui.finished());
  EXPECT_EQ(lsa::QueryLogonSession(platform::CurrentSessionId())->user, u"alice");
}

// alice's Windows password has expired: the wrapped tile her finger filled
// turns to a change, and the new password reaches the user database.
TEST_F(LogonUiFingerRoadTest, PasswordChangedThroughTheWrappedTileReachesTheUserDatabase) {
  Enrol("alice", "Wisteria-2026", kAlice, 1);
  ASSERT_TRUE(platform::SetAccountFlags(u".", u"alice", platform::kAccountPasswordExpired).ok());
  auto started = LogonUi::Start(com::CPUS_LOGON);
  ASSERT_TRUE(started.ok());
  LogonUi& logon_ui = **started;
  WithPerson(kAlice, 1, [&] {
    EXPECT_TRUE(logon_ui.Select(0).ok());
    EXPECT_TRUE(logon_ui.Submit().ok());
  });
  ASSERT_TRUE(logon_ui.last_submission().has_value());
  EXPECT_EQ(logon_ui.last_submission()->substatus, lsa::STATUS_PASSWORD_EXPIRED);
  ASSERT_TRUE(logon_ui.Type(pw::kFieldPassword, u"Wisteria-2026").ok());
  ASSERT_TRUE(logon_ui.Type(pw::kFieldNewPassword, u"Camellia-2027").ok());
  ASSERT_TRUE(logon_ui.Type(pw::kFieldConfirmPassword, u"Camellia-2027").ok());
  ASSERT_TRUE(logon_ui.Submit().ok());
  EXPECT_TRUE(logon_ui.finished());

  std::uint16_t count = 0;
  ASSERT_EQ(TrvDbFile().CountRecords(&count), 0u);
  std::vector<TrvDbRecord> records(count);
  ASSERT_EQ(TrvDbFile().ReadAllRecords(records), 0u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].password.Text(), u"Camellia-2027");
  const auto events = platform::ReadEvents("Torven CredProv");
  ASSERT_TRUE(events.ok());
  EXPECT_TRUE(std::ranges::any_of(*events, [](const platform::EventRecord& event) {
    return event.strings.at(0).rfind(platform::text::Utf16ToUtf8Lossy(logon::LoadModuleString(507)), 0) == 0;
  }));
}

}  // namespace
}  // namespace torven
