// trvaccounts: the machine's accounts, as an administrator would keep them.
//
//   trvaccounts list
//   trvaccounts add [DOMAIN\]NAME [--upn UPN] [--flags LIST]   password on standard input
//   trvaccounts password [DOMAIN\]NAME                           password on standard input
//   trvaccounts flags [DOMAIN\]NAME LIST
//   trvaccounts remove [DOMAIN\]NAME
//   trvaccounts domain NAME [--dns DNS] [--sid SID] [--unreachable] | trvaccounts domain --none
//   trvaccounts trust NAME [--dns DNS] [--flags N] [--unreachable]
//   trvaccounts logon [DOMAIN\]NAME                              password on standard input
//   trvaccounts tokens
//   trvaccounts group add|remove GROUP [DOMAIN\]NAME
//
// A NAME without a domain is a local account. GROUP is a local group
// (Administrators, Users) or a domain's global group (DOMAIN\Domain Admins,
// DOMAIN\Domain Users). LIST is "none" or a comma list
// of disabled, locked, expired, must-change, no-interactive. Passwords are
// never taken from the command line, where other users could read them.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace torven::platform::tools {

int RunTrvaccounts(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace torven::platform::tools
