// The resources the program file carries itself, searched after its
// satellite TrvUserAdminJPN.dll: its icon, a bitmap, the About box it falls
// back on, the About command's system-menu text, and the event message
// table of its event source (each entry "%1\r\n": an entry shows the text it
// was written with).
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"
#include "useradmin/resources/main_window_template.h"

namespace torven::useradmin {

// Its icon is kMainWindowIcon.
inline constexpr std::uint32_t kProgramBitmap = 140;
inline constexpr std::uint32_t kFallbackAboutDialog = 100;
inline constexpr std::uint32_t kAboutMenuText = 101;
// The About box's static that shows the service provider's file version.
inline constexpr std::uint32_t kAboutProviderVersion = 1087;

// Made at the first call; safe to use from any thread.
const platform::ui::ResourceSet& TrvUserAdminProgramResources();

}  // namespace torven::useradmin
