/*
 * Adds a shutdown button and default account names to the shared sign-in dialog. The button runs a
 * nested modal dialog whose result either returns to the logon or ends it, and StubGina then turns
 * that result into a SAS action.
 */
#include "logon/gina/logon_dialog.h"

#include "logon/common/winlogon/winlogon_values.h"
#include "logon/gina/shutdown_dialog.h"
#include "platform/power.h"

namespace torven {
namespace {

namespace ui = platform::ui;

constexpr std::uint32_t kShutdownButton = 2001;

}  // namespace

ui::LResult LogonDialog::OnInitDialog() {
  const ui::LResult result = AuthDialog::OnInitDialog();
  EnableControl(kShutdownButton, logon::IsShutdownWithoutLogon());
  return result;
}

void LogonDialog::LoadDefaults() {
  domain_ = logon::GetDefaultDomainName();
  userName_ = logon::IsDontDisplayLastUserName() ? std::u16string() : logon::GetDefaultUserName();
}

ui::LResult LogonDialog::OnCommand(ui::WParam wparam, ui::LParam lparam) {
  if (ui::CommandId(wparam) != kShutdownButton) return AuthDialog::OnCommand(wparam, lparam);
  // While busy_ is set a press starts nothing, yet still counts as handled.
  if (!busy_) RunShutdownDialog();
  return 1;
}

// A chosen action ends the logon dialog with it; a cancel returns to it.
void LogonDialog::RunShutdownDialog() {
  busy_ = true;
  // The watch rests while the nested dialog is open and resumes only after a cancel.
  StopWatch();
  GINACOMMON::ShutdownDialog shutdown(context(), instance(), window(), platform::IsPwrSuspendAllowed(),
                                      platform::IsPwrHibernateAllowed());
  const ui::LResult result = shutdown.DoModal();
  if (result == GINACOMMON::kResultCancel) {
    RestartWatch();
    busy_ = false;
    return;
  }
  busy_ = false;
  EndDialog(result);
}

}  // namespace torven
