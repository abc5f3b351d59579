// TrvUserAdmin as real processes on one machine: copies in one logon
// session meet at the session's mutex (the second ends without a word and
// brings the first to the front), copies in other sessions at the lock file
// (61985), and a killed copy's lock ends with it. The test is the person at
// the session desktop; it drives the programs' windows from outside.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window_messages.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/useradmin/gate/gate_fixture.h"
#include "useradmin/TrvUserAdmin/lock_file.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/emergency_password.h"

extern char** environ;

namespace torven::useradmin {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace registry = platform::registry;
using namespace fixture;

constexpr char16_t kProperty[] = u"TRVCFG_EXE_PROPERTY_LIST";

// A running TrvUserAdmin, killed if the test leaves it running.
class Program {
 public:
  explicit Program(std::optional<std::uint32_t> session = std::nullopt) {
    const std::string path = (fs::path(TORVEN_BIN_DIR) / "TrvUserAdmin").string();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string_view(*entry).starts_with(std::string(platform::kSessionIdVariable) + "=")) {
        environment.emplace_back(*entry);
      }
    }
    if (session) environment.push_back(std::string(platform::kSessionIdVariable) + "=" + std::to_string(*session));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  }
  ~Program() {
    if (pid_ > 0) Kill();
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Its exit status (-1 when it did not exit by itself).
  int Wait() {
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    (void)::kill(pid_, SIGKILL);
    (void)Wait();
  }

 private:
  pid_t pid_ = 0;
};

ui::WindowHandle WaitForCaption(std::u16string_view caption) {
  return ui::WaitForTopLevelWindow([&](const ui::WindowInfo& info) { return info.text == caption; });
}

ui::WindowHandle WaitForMainWindow() {
  return ui::WaitForTopLevelWindow([](const ui::WindowInfo& info) { return info.properties.contains(kProperty); });
}

// A machine with one enrolled finger (identification only) and the
// emergency password "emergency"; alice, an administrator, is logged on in
// the console session.
class ProgramProcessTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    database_.emplace(root());
    ASSERT_TRUE(platform::AddAccount(platform::Account{u".", u"alice", u"", 0}, u"right").ok());
    ASSERT_TRUE(platform::AddGroupMember(u"Administrators", u".", u"alice").ok());
    LogOn();
    SetDword(kSuiteRoot, u"LOGON_MODE", 2);
    SetDword(u"Software\\NORTAVI SOFT\\TORVEN\\LOG", u"LogManSetting", 0xFFFFFFFF);
    SetDword(u"Software\\NORTAVI SOFT\\TORVEN\\LOG", u"LogEtcSetting", 0xFFFFFFFF);
    TrvDbRecord record = torven::testing::MakeRecord(u"alice");
    ASSERT_EQ(TrvDbFile().AddRecord(&record), platform::kSuccess);
    ASSERT_EQ(WriteEmergencyKey(u"emergency"), com::S_OK);
  }
  void TearDown() override {
    database_.reset();
    UtilitiesTest::TearDown();
  }

  static void LogOn() {
    ASSERT_EQ(platform::lsa::LogonInteractive(u".", u"alice", u"right").status, platform::lsa::STATUS_SUCCESS);
  }
  fs::path LockFile() const { return database_->folder() / kLockFileName; }

  // From the gate through the emergency password to the main window.
  static ui::WindowHandle EnterByEmergencyPassword() {
    const ui::WindowHandle gate = WaitForCaption(u"ユーザー管理");
    EXPECT_TRUE(ui::PressKeysIn(gate, ui::kModControl | ui::kModAlt, 'Q').ok());
    const ui::WindowHandle emergency = WaitForCaption(u"緊急パスワード入力");
    EXPECT_TRUE(ui::Type(ui::FindControl(emergency, kEmergencyPasswordEdit), u"emergency").ok());
    EXPECT_TRUE(ui::Press(ui::FindControl(emergency, ui::kIdOk)).ok());
    return WaitForMainWindow();
  }

  static void Exit(ui::WindowHandle main_window) {
    ASSERT_TRUE(ui::PostMessage(main_window, ui::kWmClose, 0, 0).ok());
    const Box exit = WaitForBox(kIdsConfirmExit);
    ASSERT_NE(exit.window, 0u);
    ASSERT_TRUE(ui::Press(ui::FindControl(exit.window, ui::kIdYes)).ok());
  }

  std::optional<torven::testing::UserDatabaseSetup> database_;
};

TEST_F(ProgramProcessTest, ASecondCopyInTheSessionEndsSilentlyAndBringsTheFirstBack) {
  Program first;
  const ui::WindowHandle main_window = EnterByEmergencyPassword();
  ASSERT_NE(main_window, 0u);
  ASSERT_TRUE(ui::ShowWindow(main_window, ui::kSwMinimize).ok());
  ASSERT_TRUE(ui::IsIconic(main_window));

  Program second;
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_FALSE(ui::IsIconic(main_window)) << "restored";
  EXPECT_EQ(ui::GetForegroundWindow(), main_window);
  EXPECT_TRUE(fs::exists(LockFile())) << "still the first copy's";

  Exit(main_window);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_FALSE(fs::exists(LockFile()));
}

// Another session has a mutex of its own: the lock file keeps its copy out.
TEST_F(ProgramProcessTest, ACopyInAnotherSessionIsToldThatTheProgramRuns) {
  Program first;
  const ui::WindowHandle gate = WaitForCaption(u"ユーザー管理");
  ASSERT_NE(gate, 0u);
  {
    const platform::ScopedSession other(2);
    LogOn();
    Program second(2);
    EXPECT_EQ(CloseBox(kIdsRunningInOtherSession), Str(kIdsRunningInOtherSession) + u"\n");
    EXPECT_EQ(second.Wait(), 0);
  }
  EXPECT_TRUE(fs::exists(LockFile()));
  ASSERT_TRUE(ui::Press(ui::FindControl(gate, kExitButton)).ok());
  EXPECT_EQ(first.Wait(), 0);
}

TEST_F(ProgramProcessTest, AKilledCopysLockDoesNotBlockTheNext) {
  {
    Program killed;
    ASSERT_NE(WaitForCaption(u"ユーザー管理"), 0u);
    killed.Kill();
  }
  EXPECT_TRUE(fs::exists(LockFile())) << "left behind";
  Program next;
  const ui::WindowHandle gate = WaitForCaption(u"ユーザー管理");
  ASSERT_NE(gate, 0u) << "the gate, not 61985";
  ASSERT_TRUE(ui::Press(ui::FindControl(gate, kExitButton)).ok());
  EXPECT_EQ(next.Wait(), 0);
  EXPECT_FALSE(fs::exists(LockFile()));
}

}  // namespace
}  // namespace torven::useradmin
