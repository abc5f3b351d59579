// winlogon: Winlogon on this machine, driven by a script as a person at the
// console would drive it (see platform/winlogon/winlogon_script.h), with a
// PNG of the top dialog after each step. The finger steps lay simulated
// fingers on the simulated K-7, which the program plugs in when given its
// firmware keys; the GINA is the one the Winlogon key's "GinaDLL" names.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/tools/tool_messages.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/winlogon.h"
#include "platform/winlogon/winlogon_script.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/sensor_machine.h"

namespace {

using namespace torven;
using platform::tools::kExitFailed;
using platform::tools::kExitOk;
using platform::tools::kExitUsage;

constexpr char kUsage[] = "Usage: winlogon [--version 1.N] [--snapshots DIR] [--firmware-keys FILE [--sensor SERIAL] [--road wdm|kmdf]] SCRIPT|-";
constexpr char kHelp[] = R"(Runs Winlogon with the GINA that the Winlogon key's "GinaDLL" value names
(default MSGINA.DLL) on the machine root named by TORVEN_ROOT, and drives it
by the steps of SCRIPT ("-": standard input), one a line:

  ctrl-alt-del | sas TYPE          a secure attention sequence
  ctrl-alt-q                       presses that chord (a dialog's hot key)
  lock | logoff                    the person locks or logs off
  disconnect | reconnect           the session's client goes or comes back
  type ID TEXT                     types TEXT into control ID of the top dialog
  press ID                         presses button ID of the top dialog
  pick ID INDEX                    picks item INDEX of list ID there
  finger SENSOR SEED | lift SENSOR lays simulated finger SEED on the sensor
                                   whose instance id is SENSOR (hex, as
                                   4b370001), or lifts it
  wait STATE                       waits for logged-out, logged-on, locked or
                                   shut-down
  wait-dialog CAPTION              waits until the top dialog has CAPTION

Options:
  --version 1.N          the interface version offered to the GINA (1.0 to
                         1.4; default 1.4)
  --snapshots DIR        saves the top dialog after each step as
                         DIR/NN-STEP.png
  --firmware-keys FILE   plugs a simulated K-7 holding these firmware keys
                         (16 lines of 32 hex digits) into this process
  --sensor SERIAL        its serial number, in hex (default 4b370001), which
                         is also its instance id for the finger steps
  --road wdm|kmdf        its driver: NtvCap.dll over the WDM stand-in (the
                         x86 road, default) or NtvCap64.dll

A finger logon needs the vein provider to run in this program: provision it
first with trvinstall --provision winlogon.
)";

struct Options {
  platform::gina::DWORD version = platform::gina::kWlxCurrentVersion;
  std::optional<std::filesystem::path> snapshots;
  std::optional<std::string> firmware_keys;
  std::uint32_t serial_number = sim::K7Config().serial_number;
  bool wdm = true;
  std::string script;
};

std::optional<platform::gina::DWORD> ReadVersion(std::string_view text) {
  unsigned minor = 0;
  if (text.size() != 3 || text.substr(0, 2) != "1.") return std::nullopt;
  const auto [end, error] = std::from_chars(text.data() + 2, text.data() + 3, minor);
  if (error != std::errc() || minor > 4) return std::nullopt;
  return platform::gina::kWlxVersion1_0 + minor;
}

// The options, or the problem with them.
std::optional<Options> ReadOptions(int argc, char** argv, std::string& problem) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> given;
    if (arg == "--version") {
      given = value();
      const auto version = given ? ReadVersion(*given) : std::nullopt;
      if (!version) return problem = "--version takes 1.0 to 1.4", std::nullopt;
      options.version = *version;
    } else if (arg == "--snapshots") {
      if (!(given = value())) return problem = "--snapshots takes a folder", std::nullopt;
      options.snapshots = *given;
    } else if (arg == "--firmware-keys") {
      if (!(given = value())) return problem = "--firmware-keys takes a file", std::nullopt;
      options.firmware_keys = *given;
    } else if (arg == "--sensor") {
      given = value();
      const auto [end, error] = given ? std::from_chars(given->data(), given->data() + given->size(),
                                                        options.serial_number, 16)
                                      : std::from_chars_result{nullptr, std::errc::invalid_argument};
      if (error != std::errc() || end != given->data() + given->size()) {
        return problem = "--sensor takes a serial number in hex", std::nullopt;
      }
    } else if (arg == "--road") {
      given = value();
      if (!given || (*given != "wdm" && *given != "kmdf")) return problem = "--road takes wdm or kmdf", std::nullopt;
      options.wdm = *given == "wdm";
    } else if (options.script.empty() && (arg == "-" || !arg.starts_with("--"))) {
      options.script = arg;
    } else {
      return problem = "unexpected '" + std::string(arg) + "'", std::nullopt;
    }
  }
  if (options.script.empty()) return problem = "no script given", std::nullopt;
  return options;
}

std::optional<std::string> ReadScript(const std::string& name) {
  if (name == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream file(name);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

platform::winlogon::ScriptActions Actions(const Options& options) {
  platform::winlogon::ScriptActions actions;
  actions.place_finger = [](std::uint32_t sensor, std::uint64_t seed) { return sim::PlaceFinger(sensor, seed); };
  actions.lift_finger = [](std::uint32_t sensor) { return sim::LiftFinger(sensor); };
  if (options.snapshots) {
    actions.snapshot = [folder = *options.snapshots](platform::ui::WindowHandle dialog, const std::string& name) {
      if (dialog == 0) return;
      const auto file = folder / (name + ".png");
      if (!platform::ui::SaveWindowPng(dialog, file)) std::cerr << "winlogon: cannot write " << file << "\n";
    };
  }
  return actions;
}

int Run(const Options& options) {
  const auto text = ReadScript(options.script);
  if (!text) {
    std::cerr << "winlogon: cannot read " << options.script << "\n";
    return kExitFailed;
  }
  std::string problem;
  const auto steps = platform::winlogon::ParseScript(*text, problem);
  if (!steps) {
    std::cerr << "winlogon: " << options.script << ", " << problem << "\n";
    return kExitUsage;
  }
  if (options.snapshots) std::filesystem::create_directories(*options.snapshots);
  const std::optional<sim::tools::SensorMachine> sensor =
      options.firmware_keys
          ? sim::tools::StartKeyedSensor(*options.firmware_keys, options.serial_number, std::cout, std::cerr,
                                         options.wdm ? sim::tools::DriverModel::kWdm : sim::tools::DriverModel::kFramework)
          : std::nullopt;
  if (options.firmware_keys && !sensor) return kExitFailed;

  auto winlogon = platform::winlogon::Winlogon::Start(options.version);
  if (!winlogon) {
    std::cerr << "winlogon: the GINA could not be started: " << platform::tools::DescribeError(winlogon.error())
              << "\n";
    return kExitFailed;
  }
  (void)(*winlogon)->Settle();
  const platform::Status ran = platform::winlogon::RunScript(**winlogon, *steps, Actions(options), std::cout, problem);
  for (const std::string& line : (*winlogon)->Journal()) std::cout << "  winlogon: " << line << "\n";
  if (!ran) {
    std::cerr << "winlogon: " << problem << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage << "\n\n" << kHelp;
    return kExitOk;
  }
  std::string problem;
  const auto options = ReadOptions(argc, argv, problem);
  if (!options) {
    std::cerr << "winlogon: " << problem << "\n" << kUsage << "\n";
    return kExitUsage;
  }
  return Run(*options);
}
