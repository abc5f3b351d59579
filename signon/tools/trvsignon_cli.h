// trvsignon: the sign-on program's parts, run on this machine.
//
//   trvsignon message ID                          the message library's text of ID
//   trvsignon box ID [DETAIL] [--type N] --snapshots DIR
//                                                 its message box, saved as a
//                                                 picture, its first button pressed
//   trvsignon data list | add ... | remove PATH   the calling user's registrations
//                                                 (see data_commands.h)
//
// The message library is the installed "VaultrixMsg.dll", bound by name as
// the sign-on program binds it.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torven::signon {

// One command of the tool: its words after the command name, the streams.
using CommandFunction = int (*)(std::span<const std::string> operands, std::istream& in, std::ostream& out,
                                std::ostream& err);

int RunTrvsignon(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace torven::signon
