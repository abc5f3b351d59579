// The account names a Windows password tile shows: "user@dns.domain" or
// "DOMAIN\user".
#pragma once

#include <string>
#include <string_view>

namespace torven {

// The user, an at sign and the domain when the domain holds a dot; the
// domain, a backslash and the user otherwise; nothing for an empty domain.
std::u16string FormatQualifiedUserName(std::u16string_view domain, std::u16string_view user);

}  // namespace torven
