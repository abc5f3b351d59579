#include "common/guid_text/guid_text.h"

namespace torven {

std::u16string GuidToString(const platform::Guid& guid) {
  const std::string text = platform::GuidText(guid, platform::GuidCase::kUpper);
  return std::u16string(text.begin(), text.end());
}

void ClearGuid(platform::Guid& guid) noexcept { guid = platform::Guid{}; }

void CopyGuid(platform::Guid& to, const platform::Guid& from) noexcept { to = from; }

}  // namespace torven
