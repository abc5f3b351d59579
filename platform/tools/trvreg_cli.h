// The trvreg command line: provisions and inspects the registry of the
// machine root named by TORVEN_ROOT, the way an installer or a script would.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace torven::platform::tools {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command could not be carried out
inline constexpr int kExitUsage = 2;   // the command line is wrong

// Runs one command (`args` without the program name); results go to `out`,
// messages to `err`.
int RunTrvreg(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace torven::platform::tools
