// Inside the accounts service: which stored domain a name given to a logon
// means.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torven::platform::accounts {

struct AccountDomain {
  std::u16string stored_name;  // the domain name accounts are stored under
  bool unreachable = false;
  std::u16string dns_name;     // may be empty
  std::u16string sid;          // the primary domain's stored "Sid", may be empty
  bool primary = false;
};

// "." or the computer name: the local accounts; the primary domain's or a
// trust's NetBIOS or DNS name (any case): that domain; else nullopt.
std::optional<AccountDomain> ResolveDomain(std::u16string_view name, std::u16string_view computer_name);

// The primary domain, then the trusts in their stored order.
std::vector<AccountDomain> KnownDomains();

// The computer name as GetComputerNameW gives it, without the failures
// tests inject there.
std::u16string StoredComputerNetBiosName();

}  // namespace torven::platform::accounts
