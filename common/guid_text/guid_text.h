// The framework's GUID helpers: text forms of CLSIDs and type GUIDs as the
// framework objects report them, and clearing and copying GUIDs.
#pragma once

#include <string>

#include "platform/com/hresult.h"
#include "platform/guid.h"

namespace torven {

// The braced upper-case text, 38 characters ("{BD85EE3E-E819-4430-8C17-DB3AB49495FF}").
std::u16string GuidToString(const platform::Guid& guid);

// CLSIDFromString of a copy of `text`: braced GUID text in either letter
// case, or a registered ProgID (its CLSID). E_POINTER for a null `text`;
// otherwise the parser's result, CO_E_CLASSSTRING for any other text, and
// *guid is written only on success.
com::HRESULT GuidFromString(const char16_t* text, platform::Guid* guid);

// Sets all 16 bytes to 0.
void ClearGuid(platform::Guid& guid) noexcept;

// Copies the four fields of `from` into `to`.
void CopyGuid(platform::Guid& to, const platform::Guid& from) noexcept;

}  // namespace torven
