// Edit controls ("Edit"): one line of text a person types into. The text is
// the window's text; typing (kWmChar, as the driver's Type sends it) stops
// at the text limit and replaces the whole text while it is selected
// (kEmSetSel 0, -1). A password edit (kEsPassword) keeps the typed text and
// shows one mark per character. Every change of the text, typed or set with
// SetWindowText (kWmSetText), tells the parent kEnChange through kWmCommand.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/export.h"
#include "platform/text.h"
#include "platform/ui/window.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

inline constexpr std::u16string_view kEditClass = u"Edit";

inline constexpr std::uint32_t kEsAutoHScroll = 0x0080;
inline constexpr std::uint32_t kEsPassword = 0x0020;

// kEmSetSel: wParam start, lParam end; 0 and -1 select the whole text,
// anything else puts the caret at the end.
inline constexpr std::uint32_t kEmSetSel = 0x00B1;
// kEmLimitText: wParam the most characters a person may type (0: the
// default, kEditDefaultLimit). kEmGetLimitText answers the limit.
inline constexpr std::uint32_t kEmLimitText = 0x00C5;
inline constexpr std::uint32_t kEmGetLimitText = 0x00D5;
inline constexpr std::uint32_t kEditDefaultLimit = 0x7FFFFFFE;

// Notification codes in kWmCommand's wParam.
inline constexpr std::uint32_t kEnChange = 0x0300;

// The character a password edit shows for each one typed.
inline constexpr char16_t kPasswordMark = u'\u25CF';

// A password edit: its text is kept from other processes and never shown.
inline bool IsPasswordEdit(const WindowInfo& info) {
  return text::EqualsIgnoringAsciiCase(info.class_name, kEditClass) && (info.style & kEsPassword) != 0;
}

// The edit's procedure, for the class table.
LResult EditProcedure(WindowHandle edit, std::uint32_t message, WParam wparam, LParam lparam);

}  // namespace torven::platform::ui
