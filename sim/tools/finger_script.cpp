/*
 * Adds two finger verbs to the desktop's script language. Each verb has a check function that
 * parses the line's words and yields either an error text or an action to run later, so a
 * malformed number is found when the line is checked and not when its step runs. RunFingerScript
 * prepares the machine root and hands the verbs to the desktop's script runner.
 */
#include "sim/tools/finger_script.h"

#include <cstdint>
#include <string>

#include "platform/tools/tool_messages.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/number_word.h"

namespace torven::sim::tools {
namespace {

using platform::tools::CheckedScriptLine;
using platform::tools::ScriptAction;

// The sensor of the line's first word, or nothing.
std::optional<std::uint32_t> Sensor(const platform::ui::ScriptLine& line) {
  // Reads the first word without testing that there is one, so a line must have its words counted
  // before it comes here.
  return ParseNumber<std::uint32_t>(line.words[0], 16);
}

std::string NoSensor(const platform::ui::ScriptLine& line) {
  return "the sensor '" + line.words[0] + "' is not an instance id in hex";
}

CheckedScriptLine CheckLay(const platform::ui::ScriptLine& line) {
  const auto sensor = Sensor(line);
  if (!sensor) return NoSensor(line);
  const auto finger = ParseNumber<std::uint64_t>(line.words[1], 10);
  if (!finger) return "the finger '" + line.words[1] + "' is not a decimal number";
  // The parsed numbers are captured by value, so the action does not depend on the line when it
  // runs: "lay 4B370001 7" keeps 0x4B370001 and 7. The window is left unused.
  return ScriptAction([sensor = *sensor, finger = *finger](platform::ui::WindowHandle&) {
    return PlaceFinger(sensor, finger);
  });
}

CheckedScriptLine CheckLift(const platform::ui::ScriptLine& line) {
  const auto sensor = Sensor(line);
  if (!sensor) return NoSensor(line);
  return ScriptAction([sensor = *sensor](platform::ui::WindowHandle&) { return LiftFinger(sensor); });
}

// Static storage, so the span that FingerScriptVerbs returns stays valid for the whole run.
const platform::tools::ScriptVerb kFingerVerbs[] = {
    {"lay", 2, 2, false, CheckLay},
    {"lift", 1, 1, false, CheckLift},
};

}  // namespace

std::span<const platform::tools::ScriptVerb> FingerScriptVerbs() { return kFingerVerbs; }

int RunFingerScript(const std::filesystem::path& file, const std::optional<std::filesystem::path>& screens,
                    std::ostream& out, std::ostream& err) {
  // Without a usable machine root no line of the script is run.
  if (!platform::tools::PrepareMachineRoot("trvsim", platform::tools::RootUse::kRead, err)) {
    return platform::tools::kExitFailed;
  }
  return platform::tools::RunDesktopScript("trvsim", file, screens, FingerScriptVerbs(), out, err);
}

}  // namespace torven::sim::tools
