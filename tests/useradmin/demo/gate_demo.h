// useradmin_demo's gate command: the start-up authentication and the
// emergency password's input on the simulated K-7.
#pragma once

#include <string>
#include <vector>

namespace torven::useradmin::demo {

// `args` after "gate"; an exit status of platform/tools/tool_messages.h.
int RunGateDemo(const std::vector<std::string>& args);

}  // namespace torven::useradmin::demo
