// trvsim: the simulated K-7 sensor from the command line, for the demo and
// for people: lay fingers on sensors (machine state every process sees), be
// the person at the desktop who drives windows and lays fingers, run
// a session with a simulated sensor over the driver's raw pipes, capture
// through the sensor interface library and the driver, play a BioAPI
// application against the registered provider with the sensor plugged (or
// in a remote session, with the sensor on the client PC), or be that
// client PC.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine_root.h"
#include "platform/tools/tool_messages.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/application_road.h"
#include "sim/tools/client_pc.h"
#include "sim/tools/driver_capture.h"
#include "sim/tools/finger_script.h"
#include "sim/tools/firmware_keys.h"
#include "sim/tools/number_word.h"
#include "sim/tools/sensor_session.h"
#include "veinprovider/sensor_auth/sensor_key_table.h"

namespace {

using torven::platform::tools::kExitFailed;
using torven::platform::tools::kExitOk;
using torven::platform::tools::kExitUsage;
using torven::platform::tools::RootUse;
using torven::sim::tools::ParseNumber;
using torven::sim::SensorKeys;

// The one-line usage of each command, shown with its usage errors.
constexpr std::pair<std::string_view, std::string_view> kCommandUsage[] = {
    {"place", "place SENSOR FINGER"},
    {"lift", "lift SENSOR"},
    {"hand", "hand SENSOR"},
    {"script", "script FILE [--screens DIR]"},
    {"session", "session --firmware-keys FILE [--sensor SENSOR] [--key-number N] [--leds A,B,C,D] [--driver MODULE]"},
    {"capture", "capture --firmware-keys FILE [--sensor SENSOR] [--key-number N] [--leds A,B,C,D] "
                "[--driver MODULE] [--frames N] [--road kmdf|wdm]"},
    {"bioapi", "bioapi --firmware-keys FILE [--sensor SENSOR] [--key-number N] [--driver MODULE] [--road kmdf|wdm] "
               "[--snapshots DIR] [--play units|people] | bioapi --play remote --client-root DIR [--sensor SENSOR]"},
    {"rdpclient", "rdpclient --connect SOCKET --firmware-keys FILE [--sensor SENSOR] [--key-number N] "
                  "[--driver MODULE] [--finger FINGER] [--snapshots DIR]"},
};

// Printed as it stands by --help. Its defaults and limits are written out by hand: LED powers and
// frame count come from SessionOptions, finger 1001 from RemoteOptions, and the ranges from the
// checks in WithSensorOptions, so a change there needs one here.
constexpr std::string_view kUsage = R"(Usage: trvsim COMMAND ARGUMENTS
The simulated K-7 finger-vein sensor of the machine root named by TORVEN_ROOT
(default /var/lib/torven for root, else ~/.local/share/torven). session and
capture need the sensor key table that 'trvinstall SensorKeyTable' installs,
and the driver modules in the machine's modules folder.

Commands:
  place SENSOR FINGER   lay finger FINGER (a number: the finger's seed) on
                        sensor SENSOR (its instance id, 8 hex digits)
  lift SENSOR           take the finger off sensor SENSOR
  hand SENSOR           a hand at sensor SENSOR for another program: each
                        line of standard input, "place FINGER" or "lift",
                        is done and answered "ok" or "failed" on standard
                        output, until the input ends
  script FILE [--screens DIR]
                        the person at the session desktop: runs the steps of
                        FILE as 'trvdesktop script' does (see trvdesktop
                        --help), with two more that need no window:
                        'lay SENSOR FINGER' and 'lift SENSOR', as place and
                        lift do
  session --firmware-keys FILE [--sensor SENSOR] [--key-number N]
          [--leds A,B,C,D] [--driver MODULE]
                        plug a simulated sensor whose firmware holds the keys
                        in FILE (16 lines of 32 hex digits, keys 0 to 15) and
                        proves key N (default 9) into a device manager with
                        the driver MODULE (default NtvCap64.dll in the
                        machine's modules folder), list its device interface,
                        and over the driver's raw pipes authenticate it with
                        the installed key table, capture one frame with LED
                        powers A,B,C,D (default 64,64,64,0) and print the
                        frame's finger band
  capture --firmware-keys FILE [--sensor SENSOR] [--key-number N]
          [--leds A,B,C,D] [--driver MODULE] [--frames N] [--road ROAD]
                        plug such a sensor and, through the sensor interface
                        library and the driver, list it, open and
                        authenticate it, capture N frames (1 to 4, default 2)
                        and print their statistics. ROAD is kmdf (default:
                        NtvCap64.dll and the x64 library) or wdm (NtvCap.dll
                        and the WDM-side library)
  bioapi --firmware-keys FILE [--sensor SENSOR] [--key-number N]
         [--driver MODULE] [--road ROAD] [--snapshots DIR] [--play PLAY]
         [--client-root DIR]
                        plug such a sensor and play a BioAPI application
                        against the registered finger-vein provider (the x64
                        build on the kmdf road, the x86 build on the wdm
                        road) through NvBioAPI.dll. PLAY units (default):
                        load, attach, unit query, unit controls 0x201 and
                        0x202, a capture of a simulated finger through the
                        guide dialog, detach, unload; with --snapshots, PNG
                        pictures of guide dialog 126 and enrolment prompt
                        123 go to DIR. PLAY people: a simulated person at
                        the sensor answers the provider's dialogs: finger
                        1001 is enrolled and verified, finger 2002 refused,
                        fingers 2002, 3003 and 4004 enrolled, and finger
                        1001 identified among the four, with each step's
                        result and FMR; with --snapshots, PNG pictures of
                        prompts 123 and 122 and of the guide dialogs go to
                        DIR. PLAY remote: a person in a remote session (run
                        it with trvsession) whose client PC, with the
                        machine root DIR of --client-root, has the sensor
                        SENSOR: no sensor is plugged here (no --firmware-keys
                        needed); the application
                        prints the provider's guide states from its state
                        callback while the person lays fingers on the client
                        PC's sensor: finger 1001 is enrolled and verified,
                        finger 2002 refused; then, attached afresh without a
                        state callback, it verifies finger 1001 once more,
                        whose guide dialog shows on the client PC
  rdpclient --connect SOCKET --firmware-keys FILE [--sensor SENSOR]
            [--key-number N] [--driver MODULE] [--finger FINGER]
            [--snapshots DIR]
                        the client PC of a remote session: plug such a
                        sensor and run the remote-desktop client with the
                        add-ins registered for the user, connected to the
                        session whose client socket is SOCKET (trvsession
                        prints it), until the session ends. A person lays
                        finger FINGER (default 1001) whenever the provider's
                        guide dialog shows here; with --snapshots its first
                        picture goes to DIR
                        bioapi and rdpclient need trvsim provisioned for the
                        security wrapper where the provider runs
                        (trvinstall --provision trvsim ...)

Exit status: 0 done, 1 failed, 2 wrong command line.
)";

// Reads exactly as many decimal powers as LedPowers holds, separated by commas, and gives nothing
// for any other form. An empty field, a space or a value above 255 is refused by ParseNumber.
std::optional<torven::sim::LedPowers> ParseLeds(std::string_view text) {
  torven::sim::LedPowers leds{};
  for (std::size_t i = 0; i < leds.size(); ++i) {
    const std::size_t comma = text.find(',');
    const bool last = i + 1 == leds.size();
    // A comma must follow every field but the last. "1,2,3" fails at the third field, which lacks
    // one, and "1,2,3,4,5" fails at the fourth, which has one.
    if (last != (comma == std::string_view::npos)) return std::nullopt;
    // For the last field comma is npos, so substr takes all the remaining text.
    const auto power = ParseNumber<std::uint8_t>(text.substr(0, comma), 10);
    if (!power) return std::nullopt;
    leds[i] = *power;
    if (!last) text.remove_prefix(comma + 1);
  }
  return leds;
}

// A wrong command line: what is wrong and the usage line of `command`.
int WrongUsage(std::string_view command, const std::string& message) {
  std::cerr << "trvsim: " << message << '\n';
  // Searches by the first member of each pair. An empty or unknown command is not in the table and
  // gets the general list of commands instead.
  const auto* entry = std::ranges::find(kCommandUsage, command, &std::pair<std::string_view, std::string_view>::first);
  if (entry == std::end(kCommandUsage)) {
    std::cerr << "Usage: trvsim COMMAND ARGUMENTS, a COMMAND of: place lift hand script session capture bioapi "
                 "rdpclient\n"
                 "Run 'trvsim --help' for more.\n";
  } else {
    std::cerr << "Usage: trvsim " << entry->second << '\n';
  }
  // Returned from here so that callers can report the error and leave in one statement.
  return kExitUsage;
}

// For --frames 9 the message reads: bad --frames '9': 1 to 4. The command's usage line follows it.
int BadValue(std::string_view command, const std::string& option, const std::string& value, std::string_view want) {
  return WrongUsage(command, "bad " + option + " '" + value + "': " + std::string(want));
}

// The sensor key table that session, capture and bioapi authenticate with.
bool KeyTableInstalled() {
  // Looked up before any sensor is plugged, so a missing table is told with the command that
  // installs it and not as a failed authentication later.
  const auto table = torven::veinprovider::StoredKeyTable();
  if (table) return true;
  // A missing table has a simple remedy, so it gets its own message; other errors are described as
  // they are.
  if (table.error() == torven::platform::kErrorFileNotFound) {
    std::cerr << "trvsim: no sensor key table is installed under the machine root "
              << torven::platform::MachineRoot().string() << "; install it with: trvinstall SensorKeyTable\n";
  } else {
    std::cerr << "trvsim: cannot read the installed sensor key table: "
              << torven::platform::tools::DescribeError(table.error()) << '\n';
  }
  return false;
}

// What `bioapi --play remote` and `rdpclient` take besides the sensor.
struct RemoteOptions {
  bool remote_play = false;
  std::string client_root;
  std::string socket;
  // The finger that the rdpclient person lays unless --finger names another.
  std::uint64_t finger = 1001;
};

// The options of `session`, `capture`, `bioapi` and `rdpclient` (`--frames`
// only for capture, `--road` for capture and bioapi).
int WithSensorOptions(const std::vector<std::string>& args) {
  const std::string_view command = args[0];
  const bool capture = command == "capture";
  const bool takes_road = capture || command == "bioapi";
  const bool client_pc = command == "rdpclient";
  torven::sim::tools::SessionOptions options;
  RemoteOptions remote;
  std::optional<SensorKeys> keys;
  bool driver_given = false;
  // The command word plus name and value pairs make an odd count. "capture --frames" has two
  // words, so the last one is reported as lacking its value.
  if (args.size() % 2 != 1) return WrongUsage(command, "option " + args.back() + " needs a value");
  // Steps over pairs. A repeated option simply overwrites the earlier value, so the last one
  // counts.
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string& name = args[i];
    const std::string& value = args[i + 1];
    if (name == "--firmware-keys") {
      // The file is read while the options are still being parsed. Unusable contents are a failure
      // with status 1, not a usage error, and end the command before later options are looked at.
      keys = torven::sim::tools::ReadFirmwareKeys(value);
      if (!keys) {
        std::cerr << "trvsim: " << value << " does not hold 16 keys of 32 hex digits\n";
        return kExitFailed;
      }
    } else if (name == "--sensor") {
      // Hex without a prefix: "1a" is taken as 0000001a, while "0x1a" is refused because parsing
      // stops at the x. More than 32 bits is refused as well.
      const auto serial = ParseNumber<std::uint32_t>(value, 16);
      if (!serial) return BadValue(command, name, value, "8 hex digits");
      options.sensor.serial_number = *serial;
    } else if (name == "--key-number") {
      const auto number = ParseNumber<int>(value, 10);
      // Parsed as a signed number, so "-1" gets through ParseNumber and has to be caught by the
      // range test.
      if (!number || *number < 0 || *number > 15) return BadValue(command, name, value, "0 to 15");
      options.sensor.key_number = *number;
    } else if (name == "--leds") {
      const auto leds = ParseLeds(value);
      if (!leds) return BadValue(command, name, value, "four powers 0 to 255, such as 64,64,64,0");
      options.leds = *leds;
    } else if (name == "--driver") {
      options.driver = value;
      // Remembered because the default module depends on the road, which may be named before or
      // after this option.
      driver_given = true;
    } else if (name == "--road" && takes_road) {
      // The command is part of the condition, here and in the branches below, so an option that
      // belongs to another command falls through to the "unknown option" error.
      if (value != "kmdf" && value != "wdm") return BadValue(command, name, value, "kmdf or wdm");
      options.road = value == "wdm" ? torven::sim::tools::SensorRoad::kWdm : torven::sim::tools::SensorRoad::kFramework;
    } else if (name == "--snapshots" && (command == "bioapi" || client_pc)) {
      options.snapshots = value;
    } else if (name == "--play" && command == "bioapi") {
      if (value != "units" && value != "people" && value != "remote") {
        return BadValue(command, name, value, "units, people or remote");
      }
      // Set for both "people" and "remote"; remote_play tells the two apart. Both are assigned
      // each time, so a later --play fully replaces an earlier one.
      options.people = value != "units";
      remote.remote_play = value == "remote";
    } else if (name == "--client-root" && command == "bioapi") {
      remote.client_root = value;
    } else if (name == "--connect" && client_pc) {
      remote.socket = value;
    } else if (name == "--finger" && client_pc) {
      const auto finger = ParseNumber<std::uint64_t>(value, 10);
      if (!finger) return BadValue(command, name, value, "a decimal number");
      remote.finger = *finger;
    } else if (name == "--frames" && capture) {
      const auto frames = ParseNumber<int>(value, 10);
      // The same limits appear in the help text.
      if (!frames || *frames < 1 || *frames > 4) return BadValue(command, name, value, "1 to 4");
      options.frames = *frames;
    } else {
      return WrongUsage(command, "unknown option " + name);
    }
  }
  // A remote play plugs no sensor of its own.
  if (!keys && !remote.remote_play) return WrongUsage(command, "--firmware-keys FILE is missing");
  // True when just one of the two is given: a remote play without a client root, or a client root
  // without a remote play. Checked after the loop because the options may come in either order.
  if (remote.remote_play != !remote.client_root.empty()) {
    return WrongUsage(command, "--client-root DIR goes with --play remote, and only with it");
  }
  if (client_pc && remote.socket.empty()) return WrongUsage(command, "--connect SOCKET is missing");
  // Comes after the usage checks, so a wrong command line is reported before the machine root is
  // prepared. The root is prepared before the key table is looked up in it, and a remote play
  // skips that lookup because it authenticates no sensor here.
  if (!torven::platform::tools::PrepareMachineRoot("trvsim", RootUse::kRead, std::cerr) ||
      (!remote.remote_play && !KeyTableInstalled())) {
    return kExitFailed;
  }
  // Keys can be absent only for a remote play; the configuration then keeps its default ones.
  if (keys) options.sensor.keys = *keys;
  // An explicit --driver wins on either road. Without one, the wdm road replaces the default
  // NtvCap64.dll, which belongs to the other driver model.
  if (options.road == torven::sim::tools::SensorRoad::kWdm && !driver_given) options.driver = "NtvCap.dll";
  // Tested before the takes_road cases below, because capture takes a road too and would otherwise
  // run as a BioAPI application.
  if (capture) return torven::sim::tools::RunDriverCapture(options, std::cout, std::cerr);
  if (client_pc) return torven::sim::tools::RunClientPc(options, remote.socket, remote.finger, std::cout, std::cerr);
  // Must come before the people test, since a remote play has that flag set as well.
  if (remote.remote_play) {
    return torven::sim::tools::RunRemotePersonRoad(options, remote.client_root, std::cout, std::cerr);
  }
  if (takes_road && options.people) return torven::sim::tools::RunPersonRoad(options, std::cout, std::cerr);
  // At this point takes_road can mean only bioapi, with the units play. What is left after it is
  // session.
  if (takes_road) return torven::sim::tools::RunApplicationRoad(options, std::cout, std::cerr);
  return torven::sim::tools::RunSensorSession(options, std::cout, std::cerr);
}

// `place SENSOR FINGER` and `lift SENSOR`.
int ChangeFinger(const std::vector<std::string>& args) {
  const std::string& command = args[0];
  // The counts include the command word: three for place, two for lift.
  if (args.size() != (command == "place" ? 3u : 2u)) return WrongUsage(command, "wrong number of arguments");
  const auto sensor = ParseNumber<std::uint32_t>(args[1], 16);
  if (!sensor) return BadValue(command, "SENSOR", args[1], "an instance id of 8 hex digits");
  // Stays empty for lift, and that alone decides below which of the two calls is made.
  std::optional<std::uint64_t> finger;
  if (command == "place") {
    finger = ParseNumber<std::uint64_t>(args[2], 10);
    if (!finger) return BadValue(command, "FINGER", args[2], "a decimal number");
  }
  // Both numbers are parsed before this, so a mistyped one ends the command without setting up a
  // machine root.
  if (!torven::platform::tools::PrepareMachineRoot("trvsim", RootUse::kSetUp, std::cerr)) return kExitFailed;
  const torven::platform::Status changed =
      finger ? torven::sim::PlaceFinger(*sensor, *finger) : torven::sim::LiftFinger(*sensor);
  if (!changed) {
    std::cerr << "trvsim: cannot change the finger on sensor " << args[1] << ": "
              << torven::platform::tools::DescribeError(changed.error()) << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

// `hand SENSOR`: places and lifts as standard input asks, one line each.
int Hand(const std::vector<std::string>& args) {
  if (args.size() != 2) return WrongUsage("hand", "wrong number of arguments");
  const auto sensor = ParseNumber<std::uint32_t>(args[1], 16);
  if (!sensor) return BadValue("hand", "SENSOR", args[1], "an instance id of 8 hex digits");
  if (!torven::platform::tools::PrepareMachineRoot("trvsim", RootUse::kSetUp, std::cerr)) return kExitFailed;
  std::string line;
  // Ends when the input does. That is how ClientPcHand stops this process: it shuts down its
  // sending side and then waits for the exit.
  while (std::getline(std::cin, line)) {
    const std::string_view order(line);
    // Starts as an error, so an unknown order or an unreadable finger number is answered "failed"
    // with the sensor left as it was.
    torven::platform::Status done = torven::platform::kErrorInvalidParameter;
    if (order == "lift") {
      done = torven::sim::LiftFinger(*sensor);
    } else if (order.starts_with("place ")) {
      // Skips the six characters of "place ", so "place 1001" yields 1001. A second space or
      // trailing text makes the number invalid.
      if (const auto finger = ParseNumber<std::uint64_t>(order.substr(6), 10)) {
        done = torven::sim::PlaceFinger(*sensor, *finger);
      }
    }
    // The flush matters: the program at the other end waits for this line before it sends another
    // order, and with the answer left in a buffer both sides would wait forever.
    std::cout << (done.ok() ? "ok" : "failed") << std::endl;
  }
  // Failed orders were answered on their own lines and do not change the exit status.
  return kExitOk;
}

// `script FILE [--screens DIR]`.
int Script(const std::vector<std::string>& args) {
  std::optional<std::filesystem::path> file, screens;
  // Walks word by word, not in pairs, so --screens DIR may stand before or after the file.
  for (std::size_t at = 1; at < args.size(); ++at) {
    if (args[at] == "--screens") {
      if (at + 1 == args.size()) return WrongUsage("script", "option --screens needs a value");
      // Moves past the value, so the loop does not take the folder for the script file.
      screens = args[++at];
    } else if (args[at].starts_with("--")) {
      // A word beginning with two dashes is not taken as a file name; such a file can still be
      // given with a path in front, as in ./--steps.
      return WrongUsage("script", "unknown option " + args[at]);
    } else if (file) {
      // A second plain word is refused, so the first file is not silently replaced.
      return WrongUsage("script", "wrong number of arguments");
    } else {
      file = args[at];
    }
  }
  if (!file) return WrongUsage("script", "the script FILE is missing");
  // An empty screens is passed on as it is when the option was not given.
  return torven::sim::tools::RunFingerScript(*file, screens, std::cout, std::cerr);
}

int Run(const std::vector<std::string>& args) {
  // The empty command name matches no table entry, so WrongUsage prints the general list. The
  // early return also guards the access to args[0] below.
  if (args.empty()) return WrongUsage("", "no command given");
  const std::string& command = args[0];
  // Recognised only as the first word. The text goes to standard output with status 0, unlike
  // usage errors, which go to standard error.
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return kExitOk;
  }
  // These commands share one option parser, which looks at args[0] again to decide what it accepts
  // and what to run.
  if (command == "session" || command == "capture" || command == "bioapi" || command == "rdpclient") {
    return WithSensorOptions(args);
  }
  if (command == "place" || command == "lift") return ChangeFinger(args);
  if (command == "hand") return Hand(args);
  if (command == "script") return Script(args);
  return WrongUsage("", "unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The program's own name is dropped, so args[0] is the command in every function above.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& failure) {
    // An exception that reaches this point becomes a message and status 1, not an abnormal end of
    // the process.
    std::cerr << "trvsim: " << failure.what() << '\n';
    return kExitFailed;
  }
}
