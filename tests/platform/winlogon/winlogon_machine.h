// A machine for Winlogon: a fresh machine root with the system GINA (or a
// variant of it under its name) in the modules folder, a workgroup computer
// "PC01" with local accounts alice and bob, quick password hashes, and a
// FakeClock for the dialogs' time-outs.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/winlogon.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

inline constexpr char16_t kAlicePassword[] = u"Wisteria-2026";
inline constexpr char16_t kBobPassword[] = u"Hinoki-77";

class WinlogonMachineTest : public MachineRootTest {
 protected:
  WinlogonMachineTest();
  ~WinlogonMachineTest() override;

  // Copies the built module `file` into the modules folder as `name`.
  static void InstallModule(const std::string& file, const std::string& name);
  // Names the GINA Winlogon loads ("GinaDLL").
  static void SetGina(const std::u16string& name);

  // Starts Winlogon and waits for its welcome notice.
  std::unique_ptr<platform::winlogon::Winlogon> StartWinlogon(
      platform::gina::DWORD version = platform::gina::kWlxCurrentVersion);

  platform::FakeClock clock_;
};

// Waits until Winlogon is in `state` and idle; false when it never got there.
bool Reaches(const platform::winlogon::Winlogon& winlogon, platform::winlogon::WinlogonState state);

// Types the credentials into the top dialog's user and password fields and
// presses OK.
void SubmitCredentials(const platform::winlogon::Winlogon& winlogon, std::uint32_t user_id, std::u16string_view user,
                       std::uint32_t password_id, std::u16string_view password);

}  // namespace torven::testing
