// The program's start-up on this thread's desktop: each refusal shows its
// box and ends, leaving no lock file; unreadable log switches are only told;
// an administrator who leaves the emergency password's dialog is asked for
// a finger again.
#include "useradmin/TrvUserAdmin/admin_app.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "common/userdb/trv_db_file.h"
#include "platform/accounts.h"
#include "platform/com/hresult.h"
#include "platform/event_log.h"
#include "platform/lsa.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/list_view.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/resource_chain.h"
#include "platform/ui/ui_driver.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/logon/support/emergency_key_vectors.h"
#include "tests/useradmin/gate/gate_fixture.h"
#include "useradmin/TrvUserAdmin/lock_file.h"
#include "useradmin/TrvUserAdmin/program_resources.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/main_window_template.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/computer_name.h"
#include "useradmin/utilities/emergency_password.h"

namespace torven::useradmin {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using namespace fixture;
using platform::EventType;

constexpr std::u16string_view kFixedKey = u"Software\\NORTAVI SOFT\\TORVEN\\TORVEN";
constexpr std::u16string_view kLogKey = u"Software\\NORTAVI SOFT\\TORVEN\\LOG";

void SetMachineDword(std::u16string_view key, std::u16string_view name, std::uint32_t value) {
  auto opened = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, key,
                                                platform::registry::Access::kAll);
  ASSERT_TRUE(opened.ok() && opened->SetDword(name, value).ok());
}

// A machine with a user database and alice, an administrator of this
// computer, logged on with every log switch on.
class StartupTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    ui::SetProgramResources(&TrvUserAdminProgramResources());
    database_.emplace(root());
    ASSERT_TRUE(platform::AddAccount(platform::Account{u".", u"alice", u"", 0}, u"right").ok());
    ASSERT_TRUE(platform::AddGroupMember(u"Administrators", u".", u"alice").ok());
    ASSERT_EQ(platform::lsa::LogonInteractive(u".", u"alice", u"right").status, platform::lsa::STATUS_SUCCESS);
    SetDword(kLogKey, u"LogManSetting", 0xFFFFFFFF);
    SetDword(kLogKey, u"LogEtcSetting", 0xFFFFFFFF);
  }
  void TearDown() override {
    ui::SetProgramResources(nullptr);
    database_.reset();
    UtilitiesTest::TearDown();
  }

  // One enrolled finger; the gate offers identification alone.
  static void AddRecord() {
    SetMachineDword(kSuiteRoot, u"LOGON_MODE", 2);
    TrvDbRecord record = torven::testing::MakeRecord(u"alice");
    ASSERT_EQ(TrvDbFile().AddRecord(&record), platform::kSuccess);
  }
  // Runs the start-up on a thread of its own while `person` answers it.
  static void Start(CTrvUserAdminApp& app, const std::function<void()>& person) {
    ui::DialogThread thread([&] { return static_cast<ui::LResult>(app.InitInstance()); });
    person();
    EXPECT_EQ(thread.Result(), 0) << "FALSE in every case";
  }

  std::optional<torven::testing::UserDatabaseSetup> database_;

 public:  // for the cases' own set-ups
  fs::path LockFile() const { return database_->folder() / kLockFileName; }
};

std::u16string ErrorBoxText(std::uint32_t id, std::uint32_t code) {
  return GetMessageText(id) + u"\n\n" + Coded(code) + u"\n";
}

struct Refusal {
  const char* what;
  std::function<void(const fs::path& lock_file)> arrange;
  std::uint32_t code;
  EventType entry;
};

class RefusalTest : public StartupTest, public ::testing::WithParamInterface<Refusal> {};

// Each refusal: error box 61952 with its code and one start-up entry.
TEST_P(RefusalTest, ShowsItsBoxWritesItsEntryAndEnds) {
  GetParam().arrange(LockFile());
  CTrvUserAdminApp app;
  Start(app, [&] {
    EXPECT_EQ(CloseBox(kIdsInitializationFailed), ErrorBoxText(kIdsInitializationFailed, GetParam().code));
  });
  EXPECT_FALSE(fs::exists(LockFile()) && !fs::is_symlink(LockFile())) << "no lock file stays";
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, GetParam().entry);
  EXPECT_EQ(entries[0].text, Str(kIdsStartupPreprocessing) + u"\n\n" + Coded(GetParam().code));
}


void DeleteSuiteValue(std::u16string_view name) {
  auto key = platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, kSuiteRoot,
                                           platform::registry::Access::kAll);
  ASSERT_TRUE(key.ok() && key->DeleteValue(name).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        Refusal{"server product installed", [](const fs::path&) { SetMachineDword(kFixedKey, u"QvxInstalled", 1); },
                kIdsServerProductInstalled, EventType::kWarning},
        // No account names are read, so the mutex cannot be secured.
        Refusal{"no tries", [](const fs::path&) { SetMachineDword(kFixedKey, u"NetAPIRepeatCounter", 0); },
                1337, EventType::kError},
        Refusal{"no installation folder", [](const fs::path&) { DeleteSuiteValue(u"path"); },
                static_cast<std::uint32_t>(com::HRESULT_FROM_WIN32(2)), EventType::kWarning},
        Refusal{"lock file is a link", [](const fs::path& lock) { fs::create_symlink("/tmp/elsewhere", lock); },
                static_cast<std::uint32_t>(com::HRESULT_FROM_WIN32(5)), EventType::kWarning},
        Refusal{"no record enrolled yet", [](const fs::path&) {}, 1000, EventType::kWarning}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
      std::string name;
      for (const char c : std::string_view(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(StartupTest, AFilteredTokenIsNoAdministrator) {
  platform::registry::SetMachineWriteAllowedForTesting(false);
  CTrvUserAdminApp app;
  Start(app, [] { EXPECT_EQ(CloseBox(kIdsNotAdministrator), Str(kIdsNotAdministrator) + u"\n"); });
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, Str(kIdsStartupPreprocessing) + u"\n\n" + Coded(kIdsNotAdministrator));
}

// LogManSetting alone is no setting: both switch everything on, the box
// tells code 2, and start-up goes on (here to the empty database).
TEST_F(StartupTest, AMissingLogSwitchIsToldAndSwitchesEverythingOn) {
  (void)platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, kLogKey, platform::registry::Access::kAll)
      ->DeleteValue(u"LogEtcSetting");
  SetDword(kLogKey, u"LogManSetting", 0);
  CTrvUserAdminApp app;
  Start(app, [] {
    EXPECT_EQ(CloseBox(kIdsLogSettingsUnreadable), ErrorBoxText(kIdsLogSettingsUnreadable, 2));
    EXPECT_EQ(CloseBox(kIdsInitializationFailed), ErrorBoxText(kIdsInitializationFailed, 1000));
  });
  EXPECT_EQ(app.state().log_man_setting, 0xFFFFFFFFu);
  EXPECT_EQ(app.state().log_etc_setting, 0xFFFFFFFFu);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, Str(kIdsLogSettingsUnreadable) + u"\n\n" + Coded(2));
}

TEST_F(StartupTest, TheAccountAndTheMutexDescriptorAreTheRunningAdministrators) {
  CTrvUserAdminApp app;
  Start(app, [] { (void)CloseBox(kIdsInitializationFailed); });
  std::u16string computer;
  ASSERT_EQ(GetComputerNameText(computer), platform::kSuccess);
  EXPECT_EQ(app.state().user_name, u"alice");
  EXPECT_EQ(app.state().logon_domain, computer);
  EXPECT_EQ(app.state().principal_suffix, u"") << "a local account has no principal name";
  EXPECT_EQ(app.state().computer_name, computer);
  ASSERT_TRUE(app.state().account.has_value());
  const platform::MutexDescriptor& descriptor = app.mutex_descriptor();
  ASSERT_EQ(descriptor.dacl.size(), 1u);
  EXPECT_EQ(descriptor.dacl[0].mask, platform::kMutexAllAccessMask);
  EXPECT_EQ(descriptor.dacl[0].sid, platform::text::Utf16ToUtf8Lossy(app.state().account->Text()));
}

// Ctrl+Alt+Q leads to the emergency password; cancelling that brings the
// finger's dialog back, and leaving it ends the program.
TEST_F(StartupTest, CancellingTheEmergencyPasswordBringsTheFingerDialogBack) {
  AddRecord();
  CTrvUserAdminApp app;
  Start(app, [&] {
    for (int round = 0; round < 2; ++round) {
      const ui::WindowHandle gate = ui::WaitForTopLevelWindow(
          [](const ui::WindowInfo& info) { return info.text == u"ユーザー管理"; });
      ASSERT_NE(gate, 0u);
      EXPECT_TRUE(fs::exists(LockFile())) << "held while the program runs";
      ASSERT_TRUE(ui::PressKeysIn(gate, ui::kModControl | ui::kModAlt, 'Q').ok());
      const ui::WindowHandle emergency = ui::WaitForTopLevelWindow(
          [](const ui::WindowInfo& info) { return info.text == u"緊急パスワード入力"; });
      ASSERT_NE(emergency, 0u);
      ASSERT_TRUE(ui::Press(ui::FindControl(emergency, ui::kIdCancel)).ok());
    }
    const ui::WindowHandle gate = ui::WaitForTopLevelWindow(
        [](const ui::WindowInfo& info) { return info.text == u"ユーザー管理"; });
    ASSERT_TRUE(ui::Press(ui::FindControl(gate, kExitButton)).ok());
  });
  EXPECT_FALSE(fs::exists(LockFile()));
}

// The emergency password opens the list; exit (61961, Yes) ends the
// program, which logs its end and leaves no lock file.
TEST_F(StartupTest, TheEmergencyPasswordOpensTheListAndExitEndsTheProgram) {
  AddRecord();
  ASSERT_EQ(WriteEmergencyKey(u"emergency"), com::S_OK);
  CTrvUserAdminApp app;
  Start(app, [&] {
    const ui::WindowHandle gate = ui::WaitForTopLevelWindow(
        [](const ui::WindowInfo& info) { return info.text == u"ユーザー管理"; });
    ASSERT_TRUE(ui::PressKeysIn(gate, ui::kModControl | ui::kModAlt, 'Q').ok());
    const ui::WindowHandle emergency = ui::WaitForTopLevelWindow(
        [](const ui::WindowInfo& info) { return info.text == u"緊急パスワード入力"; });
    ASSERT_TRUE(ui::Type(ui::FindControl(emergency, kEmergencyPasswordEdit), u"emergency").ok());
    ASSERT_TRUE(ui::Press(ui::FindControl(emergency, ui::kIdOk)).ok());
    const ui::WindowHandle list = ui::WaitForTopLevelWindow(
        [](const ui::WindowInfo& info) { return info.properties.contains(u"TRVCFG_EXE_PROPERTY_LIST"); });
    ASSERT_NE(list, 0u);
    EXPECT_EQ(ui::SendMessage(ui::FindControl(list, kUserListControl), ui::kLvmGetItemCount, 0, 0), 1);
    ASSERT_TRUE(ui::PostMessage(list, ui::kWmClose, 0, 0).ok());
    const Box exit = WaitForBox(kIdsConfirmExit);
    ASSERT_NE(exit.window, 0u);
    ASSERT_TRUE(ui::Press(ui::FindControl(exit.window, ui::kIdYes)).ok());
  });
  EXPECT_FALSE(fs::exists(LockFile()));
  const auto entries = Entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().type, EventType::kInformation);
  EXPECT_EQ(entries.back().text, Str(kIdsEndProcessing) + u"\n\n" + Coded(kIdsEndedNormally));
}

}  // namespace
}  // namespace torven::useradmin
