// The one rule both logon modules use to take a typed logon name apart:
// "user@domain" first, then "domain\user"; a name with neither has no
// domain part. A local account written ".\user" names this computer, so
// the dot becomes the computer name: records never hold ".".
#pragma once

#include <string>
#include <string_view>

namespace torven::logon {

struct LogonName {
  std::u16string domain;
  std::u16string user;
};

// The parts of `name`; `domain` is empty when the name has no domain part.
LogonName SplitLogonName(std::u16string_view name);

// This computer's name, or `fallback` when it cannot be read.
std::u16string ComputerNameOr(std::u16string_view fallback);

}  // namespace torven::logon
