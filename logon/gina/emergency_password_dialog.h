// The emergency-password dialog (template 1003, settings "EMPWD"): the key
// an administrator gave out opens the way to the system GINA's own logon or
// unlock dialog when no finger can be verified.
#pragma once

#include "logon/gina/gina_dialog.h"

namespace torven::GINACOMMON {

class StubGina;

class EmergencyPasswordDialog : public GinaDialog {
 public:
  EmergencyPasswordDialog(GinaContext* context, wlx::HINSTANCE instance, StubGina* gina);

  // Checks the typed key: the right one ends the dialog with 144; a wrong
  // one empties the field and says so, and the dialog stays.
  void OnOK() override;

 private:
  StubGina* gina_;
};

}  // namespace torven::GINACOMMON
