// useradmin_demo's manager command: the capture and matching manager's
// operations on the simulated K-7, as the administration program uses them.
#pragma once

#include <string>
#include <vector>

namespace torven::useradmin::demo {

// `args` after "manager"; an exit status of platform/tools/tool_messages.h.
int RunManagerDemo(const std::vector<std::string>& args);

}  // namespace torven::useradmin::demo
