// The trvinstall command line: writes the product's protected settings under
// the machine root named by TORVEN_ROOT, as the setup program would.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace torven::platform::tools {

// Runs one command (`args` without the program name); results go to `out`,
// messages to `err`. Exit statuses as trvreg's (kExitOk, kExitFailed,
// kExitUsage).
int RunTrvinstall(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace torven::platform::tools
