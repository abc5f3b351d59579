// The text a logon screen shows for an error or message code: the module's
// own string for a bare id whose low 16 bits lie in 0xF000..0xFFFE, the
// system's message text for anything else; empty when nothing has one.
#pragma once

#include <cstdint>
#include <string>

namespace torven::logon {

std::u16string GetErrorText(std::uint32_t code);

// "%s(%08x)" of a text and a code, as error details are written.
std::u16string FormatCodeText(std::u16string_view text, std::uint32_t code);

}  // namespace torven::logon
