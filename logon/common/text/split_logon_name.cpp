/*
 * Splits a typed logon name into user and domain at the first separator and puts the computer name
 * in place of a domain written as a dot. The at sign is looked for first, so a\b@c gives the user
 * a\b and the domain c.
 */
#include "logon/common/text/split_logon_name.h"

#include <array>

#include "platform/accounts.h"

namespace torven::logon {

std::u16string ComputerNameOr(std::u16string_view fallback) {
  std::array<char16_t, platform::kMaxComputerNameLength + 1> buffer{};
  std::uint32_t size = buffer.size();
  if (platform::GetComputerNameW(buffer.data(), &size) != 0) return std::u16string(fallback);
  // The call takes the buffer's size with the terminator and sets size to the name's length
  // without it.
  return std::u16string(buffer.data(), size);
}

LogonName SplitLogonName(std::u16string_view name) {
  LogonName parts;
  if (const auto at = name.find(u'@'); at != std::u16string_view::npos) {
    parts.user = name.substr(0, at);
    parts.domain = name.substr(at + 1);
    return parts;
  }
  if (const auto slash = name.find(u'\\'); slash != std::u16string_view::npos) {
    const std::u16string_view domain = name.substr(0, slash);
    // Only a domain of exactly one dot is replaced; it is also the fallback, so it stays when the
    // computer name cannot be read.
    parts.domain = domain == u"." ? ComputerNameOr(domain) : std::u16string(domain);
    parts.user = name.substr(slash + 1);
    return parts;
  }
  parts.user = name;
  return parts;
}

}  // namespace torven::logon
