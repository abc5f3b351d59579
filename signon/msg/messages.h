// The message library's texts and boxes. A message id whose low 16 bits lie
// in 0xF000..0xFFFE is one of the library's strings (by those 16 bits);
// any other is a Windows, network or internet code, or an HRESULT, whose
// text comes from the system (MHub::SystemMessageText). Boxes carry the
// caller's caption and the id, "%s [%08x]".
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/window.h"

namespace torven::signon {

// The text of `id`; empty when there is none.
std::u16string MessageText(std::uint32_t id);

// A string of the library's table; empty when missing.
std::u16string LibraryString(std::uint32_t id);

// The box's caption and text for `id`: a null caption is the empty text;
// the detail follows an empty line when it is given (not null).
std::u16string MessageBoxCaption(const char16_t* caption, std::uint32_t id);
std::u16string MessageBoxText(std::uint32_t id, const char16_t* detail);

// Shows the box modally, owned by `owner`, with the buttons and icon of
// `type`; the id of the button pressed, 0 when no box could be made.
int ShowMessageBox(platform::ui::WindowHandle owner, std::uint32_t id, const char16_t* caption, std::uint32_t type,
                   const char16_t* detail);

}  // namespace torven::signon
