#include "logon/gina/emergency_password_dialog.h"

#include "common/wiping/secure_string.h"
#include "logon/gina/gina_message_box.h"
#include "logon/gina/stub_gina.h"
#include "platform/ui/desktop.h"

namespace torven::GINACOMMON {
namespace {

constexpr std::uint32_t kKeyControl = 1503;
constexpr std::uint32_t kWrongKey = 86;

}  // namespace

EmergencyPasswordDialog::EmergencyPasswordDialog(GinaContext* context, wlx::HINSTANCE instance, StubGina* gina)
    : GinaDialog(context, instance, kEmergencyTemplate, u"EMPWD", ui::GetActiveWindow()), gina_(gina) {}

void EmergencyPasswordDialog::OnOK() {
  std::uint32_t result = kWrongKey;
  {
    const SecureString key(GetControlText(kKeyControl));
    result = gina_->VerifyEmergencyKey(key.view());
  }
  if (result == 0) {
    EndDialog(kResultOk);
    return;
  }
  SetControlText(kKeyControl, u"");
  GinaMessageBox box(context(), instance(), window());
  if (result == kWrongKey) {
    (void)box.ShowMessageWithDetail(kMsgEmergencyKeyFailed, u"", kMsgStyleWarning);
  } else {
    (void)box.ShowErrorMessage(kMsgEmergencyKeyFailed, result, kMsgStyleWarning);
  }
}

}  // namespace torven::GINACOMMON
