// The logon dialog (template 2000, settings "LOGON") of the logged-out
// state, with the shutdown dialog behind button 2001 where shutting down
// without logon is allowed.
#pragma once

#include "logon/gina/auth_dialog.h"

namespace torven {

class LogonDialog final : public AuthDialog {
 public:
  LogonDialog(GINACOMMON::GinaContext* context, platform::gina::HINSTANCE instance, MHubGina& gina)
      : AuthDialog(context, instance, GINACOMMON::kLogonTemplate, u"LOGON", gina) {}

  platform::ui::LResult OnInitDialog() override;
  platform::ui::LResult OnCommand(platform::ui::WParam wparam, platform::ui::LParam lparam) override;
  std::u16string GetModeGuidance(int mode) const override { return DefaultGuidance(mode, 300); }
  // DefaultDomainName, and DefaultUserName unless the last user's name is
  // not to be shown.
  void LoadDefaults() override;
  com::LONG GetKind() const override { return 2; }

 private:
  void RunShutdownDialog();
};

}  // namespace torven
