// Message boxes: a modal dialog with an icon, a text and a set of buttons,
// run on the calling thread like any modal dialog (platform/ui/dialog.h),
// laid out as platform/ui/message_box_layout.h lays out the system's box.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/export.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

// Message box types (the system's values). The button set is the low four
// bits, the icon the next four, the default button bits 8 to 11.
inline constexpr std::uint32_t kMbOk = 0x00000000;
inline constexpr std::uint32_t kMbOkCancel = 0x00000001;
inline constexpr std::uint32_t kMbAbortRetryIgnore = 0x00000002;
inline constexpr std::uint32_t kMbYesNoCancel = 0x00000003;
inline constexpr std::uint32_t kMbYesNo = 0x00000004;
inline constexpr std::uint32_t kMbRetryCancel = 0x00000005;
inline constexpr std::uint32_t kMbIconError = 0x00000010;
inline constexpr std::uint32_t kMbIconStop = kMbIconError;
inline constexpr std::uint32_t kMbIconQuestion = 0x00000020;
inline constexpr std::uint32_t kMbIconExclamation = 0x00000030;
inline constexpr std::uint32_t kMbIconInformation = 0x00000040;
inline constexpr std::uint32_t kMbDefButton1 = 0x00000000;
inline constexpr std::uint32_t kMbDefButton2 = 0x00000100;
inline constexpr std::uint32_t kMbDefButton3 = 0x00000200;
// A system-modal box stays above every other window: it is made with
// kWsExTopmost, which tests and tools read from the box's window.
inline constexpr std::uint32_t kMbSystemModal = 0x00001000;

// Shows `text` under `caption`, owned by `owner` (0: the desktop), with the
// buttons, icon (none without icon bits) and default button of `type`, and
// returns the id of the button pressed (kIdOk ... kIdNo). Closing the box
// (its Close item, or Escape, both IDCANCEL) answers kIdCancel where the set
// has Cancel and kIdOk for the OK-only box; the other sets cannot be closed
// that way. 0 when the box cannot be made (also for a button set other than
// the six above).
TORVEN_PLATFORM_API LResult MessageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                                       std::uint32_t type);

}  // namespace torven::platform::ui
