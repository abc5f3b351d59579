// trvsim's script: the person at the session desktop (the desktop's script,
// platform/tools/desktop_script.h) who also lays fingers on the simulated
// sensors, machine state every process sees:
//   lay SENSOR FINGER   lays finger FINGER (its seed, decimal) on sensor
//                       SENSOR (its instance id, hex), as trvsim place does
//   lift SENSOR         takes the finger off sensor SENSOR
// A finger step needs no window: a script may lay the finger before it waits
// for the program that reads it.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>

#include "platform/tools/desktop_script.h"

namespace torven::sim::tools {

// The finger steps, added to the desktop's.
std::span<const platform::tools::ScriptVerb> FingerScriptVerbs();

// Runs the script in `file` as `trvsim script` does, on the machine root
// (which must be there), with pictures in `screens` when given; the exit
// status of RunDesktopScript.
int RunFingerScript(const std::filesystem::path& file, const std::optional<std::filesystem::path>& screens,
                    std::ostream& out, std::ostream& err);

}  // namespace torven::sim::tools
