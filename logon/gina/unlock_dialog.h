// The unlock dialog (template 3000, settings "UNLOCK") of a locked
// workstation.
#pragma once

#include "logon/common/winlogon/winlogon_values.h"
#include "logon/gina/auth_dialog.h"

namespace torven {

class UnlockDialog final : public AuthDialog {
 public:
  UnlockDialog(GINACOMMON::GinaContext* context, platform::gina::HINSTANCE instance, MHubGina& gina)
      : AuthDialog(context, instance, GINACOMMON::kUnlockTemplate, u"UNLOCK", gina) {}

  // 400 is the base of the guidance texts that open with the sentence saying the computer is
  // locked; the same texts without that sentence start at 300.
  std::u16string GetModeGuidance(int mode) const override { return DefaultGuidance(mode, 400); }
  // Fills the inherited domain and user name fields together from the stored defaults.
  void LoadDefaults() override {
    domain_ = logon::GetDefaultDomainName();
    userName_ = logon::GetDefaultUserName();
  }
  com::LONG GetKind() const override { return 3; }
};

}  // namespace torven
