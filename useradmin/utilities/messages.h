// The administration program's message boxes and texts. A message id whose
// low 16 bits lie in 0xF000..0xFFFE is one of the program's strings (from
// the resource chain: the satellite TrvUserAdminJPN.dll, then the
// program's own set); any other is a Windows or network code whose text
// comes from the system. Boxes carry the title and the message id in their
// caption, "%s [%08x]"; a code is shown in the text as "%s(%08x)".
//
// Nothing here keeps state, so the event-log viewer's thread may call it
// too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/ui/window.h"

namespace torven::useradmin {

// The caption's title when TITLE of "TORVEN\DLG\MESSAGE" cannot be read.
inline constexpr std::u16string_view kDefaultMessageTitle = u"User Management";

// Shows the message text of `id` (with `detail` when given) under the box
// caption of `id`, owned by `owner`, with the buttons and icon of `type`
// (platform/ui/message_box.h); the id of the button pressed, 0 when no box
// could be made.
platform::ui::LResult ShowMessage(std::uint32_t id, std::optional<std::u16string_view> detail, std::uint32_t type,
                                  platform::ui::WindowHandle owner);

// ShowMessage with the code text of `code` ("%s(%08x)\n") as its detail.
platform::ui::LResult ShowErrorMessage(std::uint32_t id, std::uint32_t code, std::uint32_t type,
                                       platform::ui::WindowHandle owner);

// The text of message `id`: the program's string by the id's low 16 bits,
// or the system's text of the code; empty when there is none.
std::u16string GetMessageText(std::uint32_t id);

// String `id` from the resource chain into `text`: 0, or 1814 when there
// is no such string (`text` then empty).
platform::Win32Error LoadStringCopy(std::uint32_t id, std::u16string& text);

// String `id` from the resource chain; empty when there is none.
std::u16string LoadStringText(std::uint32_t id);

// The system's text of `code` ("netmsg.dll" for 2100..2999, "wininet.dll"
// for 12000..12175 by the low 16 bits, else the system's table): 0, or the
// error of FormatMessage with `text` empty.
platform::Win32Error FormatModuleMessage(std::uint32_t code, std::u16string& text);

// "%s\n" with the text of `id`, then "\n" and `detail` when given: the
// text of a box, and the inserted string of an event entry.
std::u16string FormatEventText(std::uint32_t id, std::optional<std::u16string_view> detail);

// "%s(%08x)\n" with the text of `code` and the code, then "\n" and
// `detail` when given.
std::u16string FormatEventTextWithCode(std::uint32_t code, std::optional<std::u16string_view> detail);

// "%s(%08x)" with the text of `code` and the code, as an event entry's
// detail carries it.
std::u16string FormatCodeDetail(std::uint32_t code);

// TITLE of the key "TORVEN\DLG\MESSAGE" below the product root: the error
// of the read (`title` empty on failure).
platform::Win32Error ReadDialogMessageTitle(std::u16string& title);

}  // namespace torven::useradmin
