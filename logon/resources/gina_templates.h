// The classic logon module's dialog templates, its logo and its own
// strings (messages, modes, guidance, shutdown choices, dialog texts).
#pragma once

#include <map>
#include <vector>

#include "platform/ui/resources.h"

namespace torven::logon {

// IDB_LOGO_LARGE: the banner of every dialog (control 1501).
inline constexpr std::uint32_t kGinaLogoBitmap = 10001;

std::vector<platform::ui::DialogTemplate> GinaDialogTemplates();
void AddGinaStrings(platform::ui::TextTable& strings);
platform::ui::Bitmap DrawGinaLogo();

}  // namespace torven::logon
