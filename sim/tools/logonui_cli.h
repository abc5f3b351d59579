// LogonUI, the program: one logon, unlock or password change, driven by a
// script (see platform/logonui/script.h), with the simulated sensor's
// finger for the script's finger steps. This machine has no sensor of its
// own: with --firmware-keys a simulated K-7 is plugged into the process, so
// the providers' runs find one. Exit 0 when the logon, unlock or change
// succeeded, 1 when the script ended without that, a step could not run or
// the sensor could not be plugged, 2 for a wrong command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace torven::sim::tools {

int RunLogonUi(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace torven::sim::tools
