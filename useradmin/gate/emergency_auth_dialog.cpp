/*
 * Runs the modal dialog that checks an emergency password. Procedure stores the window handle
 * before any handler uses it, then sends OK to OnOK and destruction to OnDestroy. OnOK ends the
 * dialog only on a match; any other result empties the field, tells the administrator, logs a
 * refusal and leaves the dialog open for another try.
 */
#include "useradmin/gate/emergency_auth_dialog.h"

#include "logon/common/emergency_key/emergency_key.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_chain.h"
#include "useradmin/gate/dialog_parts.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/messages.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;

constexpr std::uint32_t kKeyDiffers = 86;  // VerifyEmergencyKey: the digest is another
// Set as the edit control's limit, which bounds what can be typed or pasted.
constexpr std::uint32_t kMostPasswordCharacters = 127;
constexpr std::uint32_t kBoxStyle = ui::kMbOk | ui::kMbIconExclamation;

}  // namespace

CEmergencyAuthDlg::CEmergencyAuthDlg(const ProgramState& state, ui::WindowHandle parent)
    : events_(state, kIdsEmergencyAuthentication, false), parent_(parent) {}

ui::LResult CEmergencyAuthDlg::DoModal() {
  return ui::ChainDialogBox(kEmergencyAuthDialog, parent_, this, &CEmergencyAuthDlg::Procedure);
}

ui::LResult CEmergencyAuthDlg::Procedure(ui::WindowHandle dialog, std::uint32_t message, ui::WParam wparam,
                                         ui::LParam) {
  switch (message) {
    case ui::kWmInitDialog:
      window_ = dialog;
      OnInitDialog();
      return 1;
    case ui::kWmCommand:
      if (ui::CommandId(wparam) == ui::kIdOk) {
        OnOK();
        return 1;
      }
      if (ui::CommandId(wparam) == ui::kIdCancel) {
        (void)ui::EndDialog(dialog, ui::kIdCancel);
        return 1;
      }
      return 0;
    case ui::kWmDestroy:
      OnDestroy();
      return 0;
    default:
      return 0;
  }
}

void CEmergencyAuthDlg::OnInitDialog() {
  ShowAdministrationLogo(window_, logo_);
  (void)ui::SendMessage(ui::GetDlgItem(window_, kEmergencyPasswordEdit), ui::kEmLimitText, kMostPasswordCharacters, 0);
}

void CEmergencyAuthDlg::OnOK() {
  // Holds first the result of the check, where 0 is a match, and later the code to be logged.
  std::uint32_t result = kKeyDiffers;
  {
    // The inner block ends the life of the typed password before a message box can wait or an
    // event is written.
    const SecureString typed = ReadSecureText(window_, kEmergencyPasswordEdit);
    result = VerifyEmergencyKey(typed.view());
  }
  if (result == 0) {
    events_.Succeeded(u"", std::nullopt);
    (void)ui::EndDialog(window_, ui::kIdOk);
    return;
  }
  // The field is emptied before the box waits for the administrator.
  (void)ui::SetWindowText(ui::GetDlgItem(window_, kEmergencyPasswordEdit), u"");
  // A mismatch is logged under its message's string id instead of 86. Any other code is shown
  // inside the general error text and logged unchanged.
  if (result == kKeyDiffers) {
    result = kIdsEmergencyAuthFailed;
    (void)ShowMessage(kIdsEmergencyAuthFailed, std::nullopt, kBoxStyle, window_);
  } else {
    (void)ShowErrorMessage(kIdsErrorOccurred, result, kBoxStyle, window_);
  }
  events_.Refusal(result);
}

// Covers each way the dialog closes, a match and Cancel included. The edit control still exists
// here, because a parent gets WM_DESTROY before its children are destroyed.
void CEmergencyAuthDlg::OnDestroy() {
  (void)ui::SetWindowText(ui::GetDlgItem(window_, kEmergencyPasswordEdit), u"");
  logo_.Release();
}

}  // namespace torven::useradmin
