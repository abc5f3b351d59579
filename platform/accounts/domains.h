// Inside the accounts service: which stored domain a name given to a logon
// means.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torven::platform::accounts {

struct AccountDomain {
  std::u16string stored_name;  // the domain name accounts are stored under
  bool unreachable = false;
};

// "." or the computer name: the local accounts; the primary domain's or a
// trust's NetBIOS or DNS name (any case): that domain; else nullopt.
std::optional<AccountDomain> ResolveDomain(std::u16string_view name, std::u16string_view computer_name);

}  // namespace torven::platform::accounts
