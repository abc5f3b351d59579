/*
 * Joins a domain and a user into one account name, in a form chosen from the domain alone.
 */
#include "logon/tileprovider/qualified_user_name.h"

namespace torven {

std::u16string FormatQualifiedUserName(std::u16string_view domain, std::u16string_view user) {
  if (domain.empty()) return {};
  std::u16string name;
  if (domain.find(u'.') != std::u16string_view::npos) {
    name.append(user).append(u"@").append(domain);
  } else {
    name.append(domain).append(u"\\").append(user);
  }
  return name;
}

}  // namespace torven
