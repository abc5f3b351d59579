// The controls dialogs are made of. A control is a child window of a known
// class whose procedure the window system supplies; what it shows beyond
// the common window state (a picture, later items, a selection, a check)
// is its control state, kept in the desktop's table like the rest, so a
// renderer or another thread reads it without a message to the owner.
//
// Classes so far: "Static" (text, picture kSsBitmap, icon kSsIcon) and
// "Button" (push buttons). Edit, list, combo, list view, tab, trackbar and
// animation controls come as further classes of the same kind: a procedure
// in the class table and the state they keep.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

inline constexpr std::u16string_view kStaticClass = u"Static";
inline constexpr std::u16string_view kButtonClass = u"Button";

// Static styles.
inline constexpr std::uint32_t kSsLeft = 0x0000;
inline constexpr std::uint32_t kSsCenter = 0x0001;
inline constexpr std::uint32_t kSsIcon = 0x0003;
inline constexpr std::uint32_t kSsBitmap = 0x000E;
inline constexpr std::uint32_t kSsTypeMask = 0x001F;
inline constexpr std::uint32_t kSsCenterImage = 0x0200;

// Button styles, message and notification.
inline constexpr std::uint32_t kBsPushButton = 0x0000;
inline constexpr std::uint32_t kBsDefPushButton = 0x0001;
inline constexpr std::uint32_t kBsTypeMask = 0x000F;
inline constexpr std::uint32_t kBmClick = 0x00F5;
inline constexpr std::uint32_t kBnClicked = 0;

// Dialog command ids.
inline constexpr std::uint32_t kIdOk = 1;
inline constexpr std::uint32_t kIdCancel = 2;

// The picture a static control shows (kSsBitmap or kSsIcon); null clears it.
// 1400 for no window.
TORVEN_PLATFORM_API Status SetControlImage(WindowHandle control, std::shared_ptr<const Bitmap> image);
// The picture it shows, or null.
TORVEN_PLATFORM_API std::shared_ptr<const Bitmap> ControlImage(WindowHandle control);

}  // namespace torven::platform::ui
