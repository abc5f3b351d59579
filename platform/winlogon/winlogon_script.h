// A script that drives Winlogon as a person at the console would, one step
// a line ('#' starts a comment):
//
//   ctrl-alt-del | sas TYPE          a secure attention sequence
//   ctrl-alt-q                       presses that chord (1419 when no
//                                    window holds it as a hot key)
//   lock | logoff                    the person locks or logs off
//   disconnect | reconnect           the session's client goes or comes back
//   type ID TEXT                     types TEXT (the rest of the line) into
//                                    control ID of the top dialog
//   press ID                         presses button ID of the top dialog
//   pick ID INDEX                    picks item INDEX of list ID there
//   finger SENSOR SEED | lift SENSOR lays simulated finger SEED on the
//                                    sensor (its instance id in hex) or
//                                    takes it off
//   wait STATE                       waits until Winlogon is in STATE
//                                    (logged-out, logged-on, locked, shut-down)
//   wait-dialog CAPTION              waits until the top dialog has CAPTION
//
// After each step Winlogon is let settle and the top dialog is shown to the
// snapshot action (a PNG in the winlogon program).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/winlogon.h"

namespace torven::platform::winlogon {

struct ScriptStep {
  int line = 0;
  std::string verb;
  std::vector<std::string> words;  // the step's arguments; for "type" and "wait-dialog" the text is the last
};

// What the script needs from outside the platform layer.
struct ScriptActions {
  std::function<Status(std::uint32_t sensor, std::uint64_t finger_seed)> place_finger;
  std::function<Status(std::uint32_t sensor)> lift_finger;
  // Called after each step with the top dialog (0: none) and a name for it
  // ("03-type").
  std::function<void(ui::WindowHandle dialog, const std::string& name)> snapshot;
};

// The steps of `text`; a wrong line gives 87 with its number and what is
// wrong in `problem`.
[[nodiscard]] Result<std::vector<ScriptStep>> ParseScript(std::string_view text, std::string& problem);

// Runs the steps in order, each noted in `log` with the state and top dialog
// after it; stops at the first that fails (its error, and what failed in
// `problem`). How long a wait may take: `patience_ms` of real time.
Status RunScript(Winlogon& winlogon, const std::vector<ScriptStep>& steps, const ScriptActions& actions,
                 std::ostream& log, std::string& problem, std::uint32_t patience_ms = 30000);

}  // namespace torven::platform::winlogon
