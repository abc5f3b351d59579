/*
 * Sets up and tears down the machine that the Winlogon tests run on, and drives Winlogon's dialogs
 * from the test's thread. The constructor fills the machine hive, the account store and the
 * modules folder, all of which must be ready before StartWinlogon. From then on Winlogon works on
 * its own thread, so the helpers poll or settle before they look at a window or act on it. Their
 * checks are gtest's: a fatal one leaves the helper, not the test that called it.
 */
#include "tests/platform/winlogon/winlogon_machine.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/accounts.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_driver.h"

namespace torven::testing {

using platform::winlogon::Winlogon;
using platform::winlogon::WinlogonState;

WinlogonMachineTest::WinlogonMachineTest() {
  platform::registry::SetMachineWriteAllowedForTesting(true);
  // Set before the accounts below are added, so that their hashes are already made with the low
  // count.
  platform::SetPasswordHashIterationsForTesting(1000);
  auto computer = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine,
                                                  "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                                                  platform::registry::Access::kAll);
  EXPECT_TRUE(computer && computer->SetString("ComputerName", "PC01").ok());
  EXPECT_TRUE(platform::AddAccount({u".", u"alice", u"", 0}, kAlicePassword).ok());
  EXPECT_TRUE(platform::AddAccount({u".", u"bob", u"", 0}, kBobPassword).ok());
  InstallModule("MSGINA.DLL", "MSGINA.DLL");
}

WinlogonMachineTest::~WinlogonMachineTest() {
  // Takes back both settings of the constructor, which would otherwise outlive this test in the
  // process.
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
  platform::SetPasswordHashIterationsForTesting(0);
}

void WinlogonMachineTest::InstallModule(const std::string& file, const std::string& name) {
  std::filesystem::create_directories(platform::ModulesFolder());
  // Overwriting lets a test put a variant over the MSGINA.DLL that the constructor has installed.
  std::filesystem::copy_file(std::string(TORVEN_MODULE_DIR) + "/" + file, platform::ModulesFolder() / name,
                             std::filesystem::copy_options::overwrite_existing);
}

void WinlogonMachineTest::SetGina(const std::u16string& name) {
  auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, platform::winlogon::kWinlogonKey,
                                             platform::registry::Access::kAll);
  ASSERT_TRUE(key && key->SetString(u"GinaDLL", name).ok());
}

std::unique_ptr<Winlogon> WinlogonMachineTest::StartWinlogon(platform::gina::DWORD version) {
  auto winlogon = Winlogon::Start(version);
  // A failed start is recorded and gives null, so callers assert the pointer before use. A missed
  // welcome state is recorded too, but Winlogon is still returned.
  if (!winlogon) {
    ADD_FAILURE() << "Winlogon did not start: " << winlogon.error();
    return nullptr;
  }
  EXPECT_TRUE(Reaches(**winlogon, WinlogonState::kLoggedOut));
  return std::move(*winlogon);
}

bool Reaches(const Winlogon& winlogon, WinlogonState state) {
  // Real time, not the fixture's FakeClock, which moves only when a test advances it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    // The state alone is not enough, since dialogs may still be opening or closing; a shut-down
    // Winlogon is not asked to settle.
    if (winlogon.State() == state && (state == WinlogonState::kShutDown || winlogon.Settle())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // Winlogon's thread is still working
  }
  return false;
}

void SubmitCredentials(const Winlogon& winlogon, std::uint32_t user_id, std::u16string_view user,
                       std::uint32_t password_id, std::u16string_view password) {
  ASSERT_TRUE(winlogon.Settle());
  const platform::ui::WindowHandle dialog = winlogon.TopWindow();
  ASSERT_TRUE(platform::ui::Type(platform::ui::FindControl(dialog, user_id), user).ok());
  ASSERT_TRUE(platform::ui::Type(platform::ui::FindControl(dialog, password_id), password).ok());
  ASSERT_TRUE(platform::ui::PostPress(platform::ui::FindControl(dialog, platform::ui::kIdOk)).ok());
  // On return the outcome is on screen: a new dialog, an error box or none.
  ASSERT_TRUE(winlogon.Settle());
}

}  // namespace torven::testing
