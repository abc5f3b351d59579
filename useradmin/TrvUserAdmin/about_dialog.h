// CAboutDlg: the About box (dialog 100 of the program's own resources):
// the program's version and, in static 1087, the file version of the
// service-provider module the framework loads for the product's provider
// (behind the relay, the module the relay loads), or nothing when that
// cannot be found or read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/window.h"

namespace torven::useradmin {

class CAboutDlg {
 public:
  // Modal, owned by `owner`; its result (IDOK or IDCANCEL), -1 when it
  // could not be made.
  platform::ui::LResult DoModal(platform::ui::WindowHandle owner);

 private:
  platform::ui::LResult Procedure(platform::ui::WindowHandle dialog, std::uint32_t message, platform::ui::WParam wparam,
                                  platform::ui::LParam lparam);
};

// FileVersion of the provider's module; empty when a step fails.
std::u16string ReadProviderFileVersion();

}  // namespace torven::useradmin
