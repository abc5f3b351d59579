// modalhub_demo logon: a finger logon's calls through the modality provider
// factory and ModalHub.TorvenModalityProvider at the simulated sensor.
#pragma once

#include <string>
#include <vector>

namespace torven::vein::demo {

// `args` after "logon"; the program's exit code.
int RunLogonDemo(const std::vector<std::string>& args);

}  // namespace torven::vein::demo
