// The gate as the program runs it, on the simulated K-7 (its firmware keys
// from a file): dialog 158 with the real capture and matching manager, a
// person laying a finger at the service provider's guide dialog when the
// start button is pressed; then 158 again, left with Ctrl+Alt+Q, and dialog
// 161 with the emergency password read from standard input. Each dialog is
// saved as a PNG; results and LAST_MANAGE_MODE are printed.
#include "tests/useradmin/demo/gate_demo.h"

#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <optional>

#include "platform/accounts.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/sensor_machine.h"
#include "tests/modalhub/adapter/guide_dialog_person.h"
#include "useradmin/gate/emergency_auth_dialog.h"
#include "useradmin/gate/menu_start.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/utilities/accounts.h"
#include "useradmin/utilities/registry_access.h"

namespace torven::useradmin::demo {
namespace {

namespace fs = std::filesystem;
namespace tools = platform::tools;
namespace ui = platform::ui;

struct GateOptions {
  std::string keys;
  std::uint32_t sensor = 0x4B370001;
  // 0 stands for "not given" and is refused by ParseGateOptions, so no finger can have the number
  // 0.
  std::uint64_t finger = 0;
  std::optional<fs::path> snapshots;
};

// Reads the arguments as name and value pairs in any order; a name given twice keeps its last
// value. Gives nullopt when --firmware-keys or --finger is missing or a number cannot be parsed.
std::optional<GateOptions> ParseGateOptions(const std::vector<std::string>& args) {
  std::map<std::string, std::string> values;
  // The bound i + 1 keeps a last name without a value from reading past the end: of 3 arguments
  // only the first 2 are stored, and the odd count is refused below.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) values[args[i]] = args[i + 1];
  GateOptions options;
  // Indexing a map with a missing name yields an empty string, which the check at the end turns
  // into a refusal.
  options.keys = values["--firmware-keys"];
  if (values.contains("--snapshots")) options.snapshots = values["--snapshots"];
  try {
    // Read as hexadecimal, with or without 0x; the finger below is decimal.
    if (values.contains("--sensor")) options.sensor = static_cast<std::uint32_t>(std::stoul(values["--sensor"], nullptr, 16));
    // Without --finger this parses an empty string, which throws and so ends in nullopt.
    options.finger = std::stoull(values["--finger"]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (args.size() % 2 != 0 || options.keys.empty() || options.finger == 0) return std::nullopt;
  return options;
}

// Does nothing without --snapshots. A picture that cannot be written is reported on standard error
// but does not change the demo's result.
void Snapshot(const GateOptions& options, ui::WindowHandle window, const char* name) {
  if (!options.snapshots) return;
  const fs::path file = *options.snapshots / (std::string(name) + ".png");
  if (!ui::SaveWindowPng(window, file).ok()) std::cerr << "useradmin_demo: cannot write " << file.string() << '\n';
}

void ShowLastManageMode() {
  std::uint32_t mode = 0;
  const platform::Win32Error error = ReadSubkeyDWORD(u"TORVEN", u"LAST_MANAGE_MODE", mode);
  if (error == platform::kSuccess) {
    std::printf("%-44s %u\n", "LAST_MANAGE_MODE", mode);
  } else {
    std::printf("%-44s %s\n", "LAST_MANAGE_MODE", tools::DescribeError(error).c_str());
  }
}

// The running account as the program's start-up reads it.
ProgramState RunningAccount() {
  // Each early or failed step leaves the remaining fields at their defaults, and the caller gets
  // the state without being told.
  ProgramState state;
  std::u16string account, user;
  if (GetCurrentUserName(account, platform::kNameSamCompatible) != platform::kSuccess) return state;
  (void)SplitAccountName(account, user, state.logon_domain);
  platform::Sid sid;
  std::u16string domain;
  platform::SidNameUse use{};
  if (platform::LookupAccountNameW(nullptr, account.c_str(), &sid, &domain, &use) == platform::kSuccess) {
    state.account = sid;
  }
  return state;
}

// Dialog 158: the start button while the person lays the finger.
bool AuthenticateByFinger(const GateOptions& options, const ProgramState& state) {
  // Declared before the thread that runs it by reference, so it is destroyed after that thread
  // object.
  CMenuStart gate(state, 0);
  ui::DialogThread thread([&] { return gate.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  if (window == 0) return false;
  Snapshot(options, window, "useradmin-gate");
  (void)sim::LiftFinger(options.sensor);
  vein::testing::GuideDialogPerson person;
  person.sensor = options.sensor;
  person.finger = options.finger;
  person.out = &std::cout;
  if (options.snapshots) person.snapshot = (*options.snapshots / "useradmin-gate-guide-dialog.png").string();
  // The person needs a thread of their own, because this one blocks in Result() until the gate
  // closes, and the guide dialogs come up before that. It is launched ahead of the press on the
  // start button. The lambda holds person by reference, which stays valid because the future waits
  // for the call to finish before person goes away.
  auto answered = std::async(std::launch::async, [&person] { return vein::testing::AnswerGuideDialogs(person); });
  (void)ui::PostPress(ui::FindControl(window, kStartButton));
  const ui::LResult result = thread.Result();
  // get() waits until the person's thread has returned, so the number printed is final.
  std::printf("%-44s %d\n", "guide dialogs answered", answered.get());
  std::printf("%-44s %ld%s\n", "dialog 158, start button", static_cast<long>(result), result == ui::kIdOk ? " (IDOK)" : "");
  ShowLastManageMode();
  return result == ui::kIdOk;
}

// Dialog 158 left with Ctrl+Alt+Q, then dialog 161 with the password.
bool AuthenticateByEmergencyPassword(const GateOptions& options, const ProgramState& state,
                                     std::u16string_view password) {
  CMenuStart gate(state, 0);
  ui::DialogThread thread([&] { return gate.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  if (window == 0) return false;
  (void)ui::PressKeysIn(window, ui::kModControl | ui::kModAlt, 'Q');
  // Result() returns once the gate has ended, so dialog 161 is never opened while dialog 158 is
  // still up.
  const ui::LResult asked = thread.Result();
  std::printf("%-44s %ld\n", "dialog 158, Ctrl+Alt+Q", static_cast<long>(asked));
  if (asked != kEmergencyPasswordAsked) return false;

  CEmergencyAuthDlg emergency(state, 0);
  ui::DialogThread input([&] { return emergency.DoModal(); });
  const ui::WindowHandle dialog = input.WaitForWindow();
  if (dialog == 0) return false;
  (void)ui::Type(ui::FindControl(dialog, kEmergencyPasswordEdit), password);
  // Taken after typing and before OK is posted, so the picture shows the field filled in and the
  // dialog still open.
  Snapshot(options, dialog, "useradmin-emergency-password");
  (void)ui::PostPress(ui::FindControl(dialog, ui::kIdOk));
  const ui::LResult result = input.Result();
  std::printf("%-44s %ld%s\n", "dialog 161, OK", static_cast<long>(result), result == ui::kIdOk ? " (IDOK)" : "");
  return result == ui::kIdOk;
}

}  // namespace

// Checks the arguments, then reads the password, and only then starts the sensor, so wrong input
// ends with kExitUsage before any device or dialog exists. Later failures give kExitFailed.
int RunGateDemo(const std::vector<std::string>& args) {
  const auto options = ParseGateOptions(args);
  if (!options) {
    std::fprintf(stderr,
                 "usage: useradmin_demo gate --firmware-keys FILE --finger N [--sensor SENSOR] [--snapshots DIR]\n"
                 "  (the emergency password on standard input)\n");
    return tools::kExitUsage;
  }
  const std::optional<platform::SecureU16String> password = tools::ReadSecretLine(std::cin);
  if (!password) {
    std::cerr << "useradmin_demo: the emergency password " << tools::kSecretRefused << '\n';
    return tools::kExitUsage;
  }
  // Used only for this check but held until the function returns, so it outlasts both dialogs.
  auto machine = sim::tools::StartKeyedSensor(options->keys, options->sensor, std::cout, std::cerr);
  if (!machine) return tools::kExitFailed;
  const ProgramState state = RunningAccount();
  // Both ways are run before their results are combined: if the finger fails, the password is
  // still tried and printed, and the exit code is kExitFailed all the same.
  const bool by_finger = AuthenticateByFinger(*options, state);
  const bool by_password =
      AuthenticateByEmergencyPassword(*options, state, std::u16string_view(password->data(), password->size()));
  return by_finger && by_password ? tools::kExitOk : tools::kExitFailed;
}

}  // namespace torven::useradmin::demo
