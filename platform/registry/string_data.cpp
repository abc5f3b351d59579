/*
 * Converts string data between UTF-8 and its stored UTF-16LE form and copies value data into
 * callers' buffers. Incoming text must be valid UTF-8, while outgoing text has unconvertible units
 * replaced.
 */
#include "platform/registry/string_data.h"

#include <algorithm>
#include <string_view>

#include "platform/registry/failure.h"
#include "platform/text.h"

namespace torven::platform::registry {

Result<std::vector<std::uint8_t>> StringDataFromUtf8(std::span<const std::uint8_t> utf8) {
  const std::string_view chars(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  std::optional<std::u16string> utf16 = text::Utf8ToUtf16(chars);
  if (!utf16) return Failure{kErrorInvalidParameter};
  return ToStringData(*utf16);
}

std::vector<std::uint8_t> StringDataToUtf8(std::span<const std::uint8_t> stored) {
  const std::string utf8 = text::Utf16ToUtf8Lossy(FromStringData(stored));
  return std::vector<std::uint8_t>(utf8.begin(), utf8.end());
}

Status CopyDataOut(std::span<const std::uint8_t> data, std::uint8_t* buffer, std::uint32_t* size) {
  // Without size there is no capacity to check against, so a buffer given alone is refused; with
  // both null there is nothing to do.
  if (size == nullptr) return buffer == nullptr ? kSuccess : kErrorInvalidParameter;
  const auto needed = static_cast<std::uint32_t>(data.size());
  if (buffer == nullptr) {
    *size = needed;
    return kSuccess;
  }
  // No terminator is added, so an exact fit is enough: 6 bytes go into a capacity of 6.
  if (*size < needed) {
    *size = needed;
    return kErrorMoreData;
  }
  std::copy(data.begin(), data.end(), buffer);
  *size = needed;
  return kSuccess;
}

}  // namespace torven::platform::registry
