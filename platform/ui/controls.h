// The controls dialogs are made of. A control is a child window of a known
// class whose procedure the window system supplies; what it shows beyond
// the common window state (a picture, later items, a selection, a check)
// is its control state, kept in the desktop's table like the rest, so a
// renderer or another thread reads it without a message to the owner.
//
// Classes so far: "Static" (text, picture kSsBitmap, icon kSsIcon, both
// also by handle: static_images.h),
// "Button" (push buttons), "SysAnimate32" (animation clips, their frames
// moved on by a timer of the control's own, so on the injectable clock),
// "Edit" (edit_control.h), "ComboBox" and "SysTabControl32"
// (list_controls.h), "SysListView32" (list_view.h) and "ToolbarWindow32"
// (toolbar.h). Trackbars come as
// a further class of the same kind: a procedure in the class table and the
// state it keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

inline constexpr std::u16string_view kStaticClass = u"Static";
inline constexpr std::u16string_view kButtonClass = u"Button";
inline constexpr std::u16string_view kAnimateClass = u"SysAnimate32";
// Link text ("<a>...</a>"): shown, not yet answering clicks.
inline constexpr std::u16string_view kSysLinkClass = u"SysLink";

// Static styles.
inline constexpr std::uint32_t kSsLeft = 0x0000;
inline constexpr std::uint32_t kSsCenter = 0x0001;
inline constexpr std::uint32_t kSsIcon = 0x0003;
inline constexpr std::uint32_t kSsBitmap = 0x000E;
inline constexpr std::uint32_t kSsTypeMask = 0x001F;
inline constexpr std::uint32_t kSsNoPrefix = 0x0080;  // "&" shown as it is
inline constexpr std::uint32_t kSsCenterImage = 0x0200;

// Button styles, message and notification.
inline constexpr std::uint32_t kBsPushButton = 0x0000;
inline constexpr std::uint32_t kBsDefPushButton = 0x0001;
inline constexpr std::uint32_t kBsTypeMask = 0x000F;
inline constexpr std::uint32_t kBmClick = 0x00F5;
inline constexpr std::uint32_t kBnClicked = 0;

// Animation styles and messages. kAcmOpen: wParam the ResourceSet* holding
// the clip (the module), lParam the clip's id, 0 closing the clip; the
// control takes the clip's frame size unless kAcsCenter, and plays it
// without end when kAcsAutoPlay. kAcmPlay: wParam how often to play (-1
// without end), lParam the first and last frame (MakeAnimationRange; last
// 0xFFFF for the clip's last). Both answer 1, or 0 without a clip.
inline constexpr std::uint32_t kAcsCenter = 0x0001;
inline constexpr std::uint32_t kAcsTransparent = 0x0002;
inline constexpr std::uint32_t kAcsAutoPlay = 0x0004;
inline constexpr std::uint32_t kAcmPlay = kWmUser + 101;
inline constexpr std::uint32_t kAcmStop = kWmUser + 102;
inline constexpr std::uint32_t kAcmOpen = kWmUser + 103;
constexpr LParam MakeAnimationRange(std::uint16_t first, std::uint16_t last) {
  return static_cast<LParam>(first | (static_cast<std::uint32_t>(last) << 16));
}

// Dialog command ids.
inline constexpr std::uint32_t kIdOk = 1;
inline constexpr std::uint32_t kIdCancel = 2;
inline constexpr std::uint32_t kIdAbort = 3;
inline constexpr std::uint32_t kIdRetry = 4;
inline constexpr std::uint32_t kIdIgnore = 5;
inline constexpr std::uint32_t kIdYes = 6;
inline constexpr std::uint32_t kIdNo = 7;

// The picture a static control shows (kSsBitmap or kSsIcon); null clears it.
// 1400 for no window.
TORVEN_PLATFORM_API Status SetControlImage(WindowHandle control, std::shared_ptr<const Bitmap> image);
// The picture it shows, or null.
TORVEN_PLATFORM_API std::shared_ptr<const Bitmap> ControlImage(WindowHandle control);

// Where an animation control is: its clip's frame count (0 without a clip),
// the frame it shows, and whether it plays.
struct AnimationInfo {
  int frames = 0;
  int frame = 0;
  bool playing = false;
};
// Nothing for no window.
TORVEN_PLATFORM_API std::optional<AnimationInfo> AnimationOf(WindowHandle control);

}  // namespace torven::platform::ui
