/*
 * Turns GUIDs into UTF-16 text and back through the platform's formatter and parser, reporting a
 * failed allocation during parsing as an HRESULT.
 */
#include "common/guid_text/guid_text.h"

#include <new>

#include "platform/com/guid_text.h"

namespace torven {

std::u16string GuidToString(const platform::Guid& guid) {
  const std::string text = platform::GuidText(guid, platform::GuidCase::kUpper);
  // GUID text is plain ASCII, so widening each char to one UTF-16 unit loses nothing.
  return std::u16string(text.begin(), text.end());
}

com::HRESULT GuidFromString(const char16_t* text, platform::Guid* guid) {
  if (text == nullptr) return com::E_POINTER;
  try {
    const std::u16string copy(text);
    return com::CLSIDFromString(copy.c_str(), guid);
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  }
}

void ClearGuid(platform::Guid& guid) noexcept { guid = platform::Guid{}; }

void CopyGuid(platform::Guid& to, const platform::Guid& from) noexcept { to = from; }

}  // namespace torven
