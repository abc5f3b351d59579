// The layout a message-box dialog takes from its style, as the system's
// message box does: the buttons of the style's low four bits (OK, OK and
// Cancel, Abort/Retry/Ignore, Yes/No/Cancel, Yes/No, Retry and Cancel),
// the default one by bits 8 to 11, the icon by bits 4 to 7, and a text
// control and box that grow to the message. Programs that draw their own
// message box from a template of the seven buttons (ids 1 to 7) use these.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/export.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

// The styles with a Cancel button (1, 3, 5): only they may be closed.
TORVEN_PLATFORM_API bool MessageBoxHasCancel(std::uint32_t style);

// The system icon of the style: error (0x10), question (0x20), information
// (0x40), else the warning icon.
TORVEN_PLATFORM_API std::uint32_t MessageBoxIcon(std::uint32_t style);

// The widest line and the lines' heights added up (lines end at line
// feeds; an empty line is one line high), in the default GUI font.
TORVEN_PLATFORM_API TextExtent MeasureMessageText(std::u16string_view text);

// Grows the text control `text_id` and the box by what the text needs
// beyond the control's size; a taller text moves the buttons 1 to 7 down
// by the same height.
TORVEN_PLATFORM_API void FitMessageText(WindowHandle dialog, std::uint32_t text_id, std::u16string_view text);

// Shows and enables the style's buttons, centred as a group across the box
// with the template's spacing, hides and disables the others, and gives the
// default one the default-push style and the focus. Other styles leave the
// template as it is.
TORVEN_PLATFORM_API void ArrangeMessageBoxButtons(WindowHandle dialog, std::uint32_t style);

}  // namespace torven::platform::ui
