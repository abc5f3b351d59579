/*
 * Runs the About box as a modal dialog and finds the provider version it shows. DoModal hands the
 * object and its Procedure to ChainDialogBox; Procedure fills in the version text on the init
 * message, and the id of the OK or Cancel command later becomes DoModal's result.
 */
#include "useradmin/TrvUserAdmin/about_dialog.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource_chain.h"
#include "useradmin/TrvUserAdmin/program_resources.h"
#include "useradmin/utilities/file_version_info.h"
#include "useradmin/utilities/provider_registry.h"

namespace torven::useradmin {

namespace ui = platform::ui;

ui::LResult CAboutDlg::DoModal(ui::WindowHandle owner) {
  return ui::ChainDialogBox(kFallbackAboutDialog, owner, this, &CAboutDlg::Procedure);
}

ui::LResult CAboutDlg::Procedure(ui::WindowHandle dialog, std::uint32_t message, ui::WParam wparam, ui::LParam) {
  switch (message) {
    case ui::kWmInitDialog:
      (void)ui::SetWindowText(ui::GetDlgItem(dialog, kAboutProviderVersion), ReadProviderFileVersion());
      return 1;
    case ui::kWmCommand:
      if (ui::CommandId(wparam) != ui::kIdOk && ui::CommandId(wparam) != ui::kIdCancel) return 0;
      (void)ui::EndDialog(dialog, ui::CommandId(wparam));
      return 1;
    default:
      return 0;
  }
}

std::u16string ReadProviderFileVersion() {
  BioAPI_UUID provider{};
  ReadProviderUuid(provider);
  const std::u16string module = GetProviderModulePath(provider);
  CFileVersionInfo version;
  // An empty path ends here before Load is tried, and the version static is then set to empty
  // text.
  if (module.empty() || version.Load(module) != platform::kSuccess) return {};
  return version.QueryValue(u"FileVersion");
}

}  // namespace torven::useradmin
