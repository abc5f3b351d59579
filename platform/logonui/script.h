// The script that drives LogonUI as a person at the logon screen would.
// One step per line; blank lines and lines starting with '#' are skipped:
//
//   select INDEX              select tile INDEX (from 0)
//   type FIELD TEXT           type TEXT (the rest of the line) into field FIELD
//   submit                    press the selected tile's submit button
//   keys CHORD                press a key or chord, e.g. ctrl+alt+q or escape
//   finger lay SENSOR FINGER  lay finger FINGER (decimal seed) on SENSOR (hex id)
//   finger lift SENSOR        take the finger off SENSOR
//   suspend | resume          the machine suspends or resumes
//   lose-foreground           another program takes the foreground and goes
//   wait MS                   let MS milliseconds pass (on the injectable clock)
//   wait-change MS            wait up to MS for a provider's CredentialsChanged
//
// After each step LogonUI settles, and its screen is saved as
// "<screens>/NN-VERB.png" when a screens folder is given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string_view>

#include "platform/logonui/logon_ui.h"
#include "platform/result.h"

namespace torven::platform::logonui {

// What lies outside LogonUI: the simulated sensor's finger.
struct ScriptHooks {
  std::function<Status(std::uint32_t sensor, std::uint64_t finger)> lay_finger;
  std::function<Status(std::uint32_t sensor)> lift_finger;
};

struct ScriptError {
  std::size_t line = 0;  // from 1
  std::string message;
};

// Runs `script` to its end, or to the first step that cannot run (a line it
// does not understand, a failing step), which is returned. Each step's line
// and the status text after it go to `log`.
std::optional<ScriptError> RunScript(LogonUi& logon_ui, std::string_view script, const ScriptHooks& hooks,
                                     const std::filesystem::path& screens, std::ostream& log);

}  // namespace torven::platform::logonui
