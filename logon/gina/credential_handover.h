// The hand-over of a verified account to the system GINA. The system GINA
// performs the real logon or unlock only from its own dialog, so while it
// runs, a call-window-procedure hook on Winlogon's thread hides that dialog
// as it appears, fills in the stored user and password and presses OK. When
// the system GINA refuses them, its error box closes over the hidden dialog
// and the hook cancels the dialog, so the flow shows our own dialog again.
//
// All of it runs on Winlogon's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/wiping/secure_string.h"
#include "logon/gina/system_gina.h"
#include "platform/ui/hooks.h"

namespace torven::gina {

// The account between a successful dialog and the end of its hand-over, and
// the hook that hands it over. One per process; the password is wiped
// whenever it is cleared and when the record goes.
struct StoredCredentials {
  std::atomic<std::int32_t> hookUseCount{0};
  platform::ui::HookHandle hook = 0;
  platform::ui::WindowHandle systemDialog = 0;
  std::int32_t fillPending = 0;
  std::u16string domain;
  std::u16string userName;
  SecureString password;

  static StoredCredentials& Process();
  void Set(const char16_t* new_domain, const char16_t* new_user, const char16_t* new_password);
  void Clear();
};

// The system GINA's logged-out SAS (respectively its locked SAS) with the
// hook filling its dialog; 2 when the hook cannot be installed.
int HandOverLogon(const std::function<int()>& system_logged_out_sas);
int HandOverUnlock(const std::function<int()>& system_locked_sas);

// The hooks' work on one message a window of the thread is about to get.
void LogonHookProc(const platform::ui::CallWndProcRecord& message);
void UnlockHookProc(const platform::ui::CallWndProcRecord& message);
void CancelOnOtherWindow(const platform::ui::CallWndProcRecord& message);

// Fills the system GINA's logon dialog once per hand-over and presses OK
// (sent): 0, or E_FAIL after cancelling it when a field cannot be set.
std::int32_t FillSystemLogonDialog(platform::ui::WindowHandle dialog);
// The same for its unlock dialog, posting the command.
std::int32_t FillSystemUnlockDialog(platform::ui::WindowHandle dialog);

// "user@domain" for a DNS domain, "DOMAIN\user" for another, the user
// alone without a domain.
std::u16string FormatQualifiedUser(std::u16string_view domain, std::u16string_view user);

}  // namespace torven::gina
