// trvservice: the service manager's commands, as `sc` gives them.
//   trvservice start NAME | stop NAME | status NAME | config NAME | delete NAME | start-auto
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"

namespace {

using namespace torven::platform;
using tools::kExitFailed;
using tools::kExitOk;
using tools::kExitUsage;

// `done` when it worked, else why `what` could not be done.
int Report(Status status, const std::string& done, const std::string& what) {
  // Callers holding a failed query pass its error code, which converts to a failed Status; `done`
  // is then never printed, so they leave it empty.
  if (!status) {
    std::cerr << "trvservice: cannot " << what << ": " << tools::DescribeWriteError(status.error()) << '\n';
    return kExitFailed;
  }
  std::cout << done << '\n';
  return kExitOk;
}

const char* StateName(service::ServiceState state) {
  switch (state) {
    case service::ServiceState::kRunning: return "RUNNING";
    case service::ServiceState::kStartPending: return "START_PENDING";
    case service::ServiceState::kStopPending: return "STOP_PENDING";
    // Leaves the switch for the return below, which also covers a state value outside the
    // enumeration.
    case service::ServiceState::kStopped: break;
  }
  return "STOPPED";
}

int ShowStatus(const std::u16string& name) {
  auto status = service::QueryServiceStatus(name);
  if (!status) return Report(status.error(), "", "show " + text::Utf16ToUtf8Lossy(name));
  std::cout << text::Utf16ToUtf8Lossy(name) << ": " << StateName(status->state);
  // A pid of 0 stands for no process, so the parenthesis is left out.
  if (status->pid != 0) std::cout << " (pid " << status->pid << ')';
  std::cout << '\n';
  return kExitOk;
}

int Config(const std::u16string& name) {
  auto config = service::QueryServiceConfig(name);
  if (!config) return Report(config.error(), "", "show " + text::Utf16ToUtf8Lossy(name));
  std::cout << "type " << config->type << ", start " << config->start << ", error control " << config->error_control
            << ", account " << text::Utf16ToUtf8Lossy(config->account) << "\nimage "
            << text::Utf16ToUtf8Lossy(config->image_path) << "\ndepends on";
  // Each name brings its own leading space, so a service without dependencies ends the line right
  // after "depends on".
  for (const auto& dependency : config->dependencies) std::cout << ' ' << text::Utf16ToUtf8Lossy(dependency);
  std::cout << "\ndisplay name " << text::Utf16ToUtf8Lossy(config->display_name) << '\n';
  return kExitOk;
}

}  // namespace

constexpr std::string_view kUsage =
    "usage: trvservice start NAME | stop NAME | status NAME | config NAME | delete NAME | start-auto\n";

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto answered = tools::AnswerHelpOrUnknownOption("trvservice", args, kUsage, {}, std::cout, std::cerr)) {
    return *answered;
  }
  // start-auto stands alone and every other word needs exactly one NAME. The word itself is not
  // checked yet: "foo" alone gets the usage here, while "foo bar" passes and is refused at the end
  // of main.
  if (args.empty() || (args[0] != "start-auto" && args.size() != 2) || (args[0] == "start-auto" && args.size() != 1)) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  if (!tools::PrepareMachineRoot("trvservice", tools::RootUse::kRead, std::cerr)) return kExitFailed;
  if (args[0] == "start-auto") {
    return Report(service::StartAutomaticServices(), "automatic services started", "start the automatic services");
  }
  // The service functions take UTF-16 names. The messages below use args[1] as typed, so they do
  // not depend on the conversion.
  const std::u16string name = text::Utf8ToUtf16Lossy(args[1]);
  if (args[0] == "start") {
    // Starts at -1 so that a code filled in by StartService can be told from none. If the start
    // fails and the code is 3, "the program ended with 3" is printed first, followed by Report's
    // reason. A negative code is not shown.
    int exit_code = -1;
    const auto started = service::StartService(name, std::chrono::seconds(10), &exit_code);
    if (!started && exit_code >= 0) std::cerr << "trvservice: the program ended with " << exit_code << '\n';
    return Report(started, args[1] + " started", "start " + args[1]);
  }
  if (args[0] == "stop") return Report(service::StopService(name), args[1] + " stopped", "stop " + args[1]);
  if (args[0] == "delete") return Report(service::DeleteService(name), args[1] + " deleted", "delete " + args[1]);
  if (args[0] == "status") return ShowStatus(name);
  if (args[0] == "config") return Config(name);
  // Reached only by an unknown word given together with a NAME, after the machine root was
  // prepared.
  std::cerr << "trvservice: unknown command '" << args[0] << "'\n";
  return kExitUsage;
}
