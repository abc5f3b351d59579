// The line trvtarget records for each message one of its windows gets:
//
//   0x00010012 "Edit" 0x000c WM_SETTEXT sent wParam=0x0 lParam=0x7ffd1234 text="alice"
//
// the window's handle and class, the message's number and name ("-" for
// one without a name; "registered" for a registered message), whether it
// was sent or posted, wParam and lParam, and for the three text messages
// the text (the new one for kWmSetText, the window's own for the others).
// A password edit's text is never written, only its length, nor the
// character a kWmChar types into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/window_messages.h"

namespace torven::sim::target {

enum class Delivery { kSent, kPosted };

// The message's name, e.g. "WM_CLOSE"; "" when it has none known here.
std::string_view MessageName(std::uint32_t message);

// `text` in quotes as UTF-8, quotes, backslashes and control characters
// escaped, so a line stays one line.
std::string QuotedText(std::u16string_view text);

// The record line of `message` (without a line end), read while the
// window is there.
std::string RecordLine(const platform::ui::Message& message, Delivery delivery);

}  // namespace torven::sim::target
