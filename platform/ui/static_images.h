// Pictures a static control shows by handle (STM_SETIMAGE): a bitmap
// (platform/ui/picture.h) or an icon. The control keeps the handle, not a
// copy: whoever set it keeps it alive while it shows, and frees a bitmap
// once it took it back (the answer to the next STM_SETIMAGE).
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/picture.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

// An icon handle (HICON). Icons from LoadIcon are shared: they live as long
// as the resources they came from, and DestroyIcon leaves them alone.
using HICON = const Bitmap*;

inline constexpr WParam kImageBitmap = 0;
inline constexpr WParam kImageIcon = 1;
// wParam the kind, lParam the handle (0 clears it); answers the handle of
// that kind the control showed before. kStmGetImage answers the one it shows.
inline constexpr std::uint32_t kStmSetImage = 0x0172;
inline constexpr std::uint32_t kStmGetImage = 0x0173;

// LoadIcon: icon `id` of `resources` (a module's instance handle), else
// the system's icon of that id; null when there is neither.
TORVEN_PLATFORM_API HICON LoadIcon(const ResourceSet* resources, std::uint32_t id);
// DestroyIcon: true; shared icons stay.
TORVEN_PLATFORM_API bool DestroyIcon(HICON icon);

// What a static control shows by handle, for the renderer.
struct StaticImages {
  HBITMAP bitmap = nullptr;
  HICON icon = nullptr;
};
TORVEN_PLATFORM_API StaticImages StaticImagesOf(WindowHandle control);

// The static control's procedure, for the class table.
LResult StaticProcedure(WindowHandle control, std::uint32_t message, WParam wparam, LParam lparam);

}  // namespace torven::platform::ui
