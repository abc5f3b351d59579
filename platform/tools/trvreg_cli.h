// The trvreg command line: provisions and inspects the registry of the
// machine root named by TORVEN_ROOT, the way an installer or a script would.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "platform/tools/tool_messages.h"

namespace torven::platform::tools {

// Runs one command (`args` without the program name); results go to `out`,
// messages to `err`.
int RunTrvreg(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace torven::platform::tools
