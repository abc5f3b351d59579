// The main window's menus and toolbar picture in TrvUserAdminJPN: menu 147
// (the menu bar), menu 148 (its first popup is the list's context menu)
// and bitmap 151, the toolbar's five 32 x 32 images.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/resources.h"

namespace torven::useradmin {

inline constexpr std::uint32_t kMainWindowMenu = 147;
inline constexpr std::uint32_t kListContextMenu = 148;
inline constexpr std::uint32_t kToolbarBitmap = 151;
inline constexpr int kToolbarImageSize = 32;
inline constexpr int kToolbarImageCount = 5;

std::vector<platform::ui::MenuTemplate> MainWindowMenus();
// New user, add finger, change, delete, emergency password, left to right.
platform::ui::Bitmap DrawToolbarStrip();

}  // namespace torven::useradmin
