/*
 * Parses the command line, reads the script, prepares the machine root, plugs a sensor if keys
 * were given, then starts the logon screen and runs the script on it. Checks that need no machine
 * come first, so a wrong option or unreadable script ends the program before anything is plugged
 * or started. The exit status follows from whether the logon screen finished, not merely from the
 * script reaching its end.
 */
#include "sim/tools/logonui_cli.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tools/tool_messages.h"
#include "platform/logonui/logon_ui.h"
#include "platform/logonui/script.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/sensor_machine.h"

namespace torven::sim::tools {
namespace {

namespace logonui = platform::logonui;
using platform::tools::kExitFailed;
using platform::tools::kExitOk;
using platform::tools::kExitUsage;

constexpr std::uint32_t kDefaultSensor = 0x4B370001;

constexpr std::string_view kUsage = R"(Usage: LogonUI [--unlock | --change-password] --script FILE [--screens DIR]
              [--firmware-keys FILE [--sensor SENSOR]]
Shows the logon screen of the machine root named by TORVEN_ROOT with the
credential providers registered there, runs the steps of FILE on it (select,
type, submit, keys, finger lay/lift, suspend, resume, lose-foreground, wait,
wait-change) and, with --screens, saves a PNG of the screen after each step.
Without --unlock or --change-password it is a logon. --firmware-keys plugs
a simulated K-7 of serial number SENSOR (8 hex digits, 4B370001 unless
given) whose firmware holds the keys of FILE into this process.
)";

int Usage(std::string_view problem, std::ostream& err) {
  err << "LogonUI: " << problem << "\n" << kUsage;
  return kExitUsage;
}

// A simulated K-7 keyed by `keys_file`; nothing, the reason told, when it
// cannot be plugged. How it was plugged is not this program's output.
std::optional<SensorMachine> PlugSensor(const std::string& keys_file, std::uint32_t serial, std::ostream& err) {
  std::ostringstream steps;
  auto machine = StartKeyedSensor(keys_file, serial, steps, err);
  if (!machine) err << "LogonUI: the simulated sensor was not plugged\n";
  return machine;
}

}  // namespace

int RunLogonUi(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto scenario = com::CPUS_LOGON;
  std::string script_path;
  std::filesystem::path screens;
  std::string keys_file;
  // Has an effect only together with --firmware-keys, since nothing else reads it.
  std::uint32_t sensor_serial = kDefaultSensor;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option that needs a value but stands last matches no branch below and ends in the
    // "unknown or incomplete" message. When an option is repeated, the last one counts.
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--unlock") {
      scenario = com::CPUS_UNLOCK_WORKSTATION;
    } else if (args[i] == "--change-password") {
      scenario = com::CPUS_CHANGE_PASSWORD;
    } else if (args[i] == "--script" && has_value) {
      script_path = args[++i];
    } else if (args[i] == "--screens" && has_value) {
      screens = args[++i];
    } else if (args[i] == "--firmware-keys" && has_value) {
      keys_file = args[++i];
    } else if (args[i] == "--sensor" && has_value) {
      const std::string& value = args[++i];
      // The whole text must be hex and exactly 8 digits long, which always fits 32 bits. "4B37"
      // parses but is refused for its length; "4B37000G" is refused because parsing stops at the
      // G.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), sensor_serial, 16);
      if (error != std::errc() || end != value.data() + value.size() || value.size() != 8) {
        return Usage("--sensor takes 8 hex digits, not '" + value + "'", err);
      }
    } else if (args[i] == "--help") {
      out << kUsage;
      return kExitOk;
    } else {
      return Usage("unknown or incomplete option '" + args[i] + "'", err);
    }
  }
  if (script_path.empty()) return Usage("--script FILE is needed", err);
  std::ifstream file(script_path);
  if (!file) {
    err << "LogonUI: cannot read the script " << script_path << '\n';
    return kExitFailed;
  }
  std::stringstream script;
  script << file.rdbuf();
  if (!platform::tools::PrepareMachineRoot("LogonUI", platform::tools::RootUse::kRead, err)) return kExitFailed;
  std::error_code ignored;
  // A folder that is already there is no error, and a failure to create one does not stop the run
  // at this point.
  if (!screens.empty()) std::filesystem::create_directories(screens, ignored);
  // Declared before the screen, so it outlives the runs that open its sensor.
  const auto machine = keys_file.empty() ? std::nullopt : PlugSensor(keys_file, sensor_serial, err);
  // An empty `machine` can mean that no sensor was asked for or that plugging failed; the file
  // name tells the two apart, and only the second ends the program.
  if (!keys_file.empty() && !machine) return kExitFailed;

  auto logon_ui = logonui::LogonUi::Start(scenario);
  if (!logon_ui) {
    err << "LogonUI: cannot start: " << platform::tools::DescribeError(logon_ui.error()) << '\n';
    return kExitFailed;
  }
  const logonui::ScriptHooks hooks{
      [](std::uint32_t sensor, std::uint64_t finger) { return PlaceFinger(sensor, finger); },
      [](std::uint32_t sensor) { return LiftFinger(sensor); }};
  // An error here means that a step could not run; it carries the script's line number, and the
  // result line below is then not printed.
  if (auto error = logonui::RunScript(**logon_ui, script.str(), hooks, screens, out)) {
    err << "LogonUI: " << script_path << " line " << error->line << ": " << error->message << '\n';
    return kExitFailed;
  }
  // There may be no submission at all, for instance when the script never submits, and then no
  // result is printed. The text takes 38 characters and its terminator, well within the buffer.
  if (const auto& answer = (*logon_ui)->last_submission()) {
    char line[64];
    std::snprintf(line, sizeof(line), "status 0x%08X substatus 0x%08X", answer->status, answer->substatus);
    out << "result: " << line << '\n';
  }
  // A script can run through without an error and still leave the logon unfinished, which counts
  // as a failure.
  return (*logon_ui)->finished() ? kExitOk : kExitFailed;
}

}  // namespace torven::sim::tools
