// The shutdown dialog (template 2200, settings "SHUTDOWN") that the logon
// dialog offers before anyone logs on: shut down, restart, and stand by or
// hibernate where the machine allows them. The choice ends the logon
// dialog with its SAS action and is remembered as the user's
// "Shutdown Setting".
#pragma once

#include <cstdint>
#include <vector>

#include "logon/gina/gina_dialog.h"

namespace torven::GINACOMMON {

struct ShutdownRow {
  std::uint32_t name;         // string id
  std::uint32_t description;  // string id
  int action;                 // the SAS action it ends with
  std::uint32_t stored;       // its "Shutdown Setting" value
};

// The rows offered, in order: shut down and restart always, stand by and
// hibernate as the machine allows.
std::vector<ShutdownRow> OfferedShutdownRows(bool suspend_allowed, bool hibernate_allowed);

class ShutdownDialog : public GinaDialog {
 public:
  // The rows follow what the machine allows.
  ShutdownDialog(GinaContext* context, wlx::HINSTANCE instance, ui::WindowHandle owner, bool suspend_allowed,
                 bool hibernate_allowed);

  ui::LResult OnInitDialog() override;
  void OnDestroy() override;
  ui::LResult OnCommand(ui::WParam wparam, ui::LParam lparam) override;
  void OnOK() override;

 private:
  void ShowDescriptionOf(int row) const;
  int SelectedRow() const;

  const bool suspendAllowed_;
  const bool hibernateAllowed_;
  std::vector<ShutdownRow> rows_;
};

}  // namespace torven::GINACOMMON
