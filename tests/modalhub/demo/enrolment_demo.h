// modalhub_demo enrol: a finger enrolled at the simulated sensor through
// ModalHub.Q410DeviceAdapter and its dialogs, checked and stored.
#pragma once

#include <string>
#include <vector>

namespace torven::vein::demo {

// `args` after "enrol"; the program's exit code.
int RunEnrolmentDemo(const std::vector<std::string>& args);

}  // namespace torven::vein::demo
