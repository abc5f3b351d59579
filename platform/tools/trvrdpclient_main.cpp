// trvrdpclient: the remote-desktop client of the client PC.
//
//   trvrdpclient connect <client socket path> [--snapshots <folder>]
//
// Loads the add-ins registered for the user on this machine root (see
// platform/remote_desktop/client_host.h), connects to the session whose
// client socket is given (trvsession prints it) and serves the add-ins until
// the session ends or the program is told to stop (SIGINT, SIGTERM). With
// --snapshots, each window the add-ins show (a provider's guide dialog) is
// drawn to a PNG in the folder once it is shown. The exit status is 0 after
// a session, 1 when it could not connect, 2 for a wrong command line.
#include <csignal>
#include <chrono>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/remote_desktop/client_host.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/render/window_snapshots.h"

namespace {

namespace tools = torven::platform::tools;
using torven::platform::remote_desktop::ClientHost;

volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) { stop_requested = 1; }

constexpr std::string_view kUsage = "usage: trvrdpclient connect <client socket path> [--snapshots <folder>]\n";

int Usage() {
  std::cerr << kUsage;
  return tools::kExitUsage;
}

int Run(const std::vector<std::string>& args) {
  if (const auto answered =
          tools::AnswerHelpOrUnknownOption("trvrdpclient", args, kUsage, {"--snapshots"}, std::cout, std::cerr)) {
    return *answered;
  }
  const bool snapshots = args.size() == 4 && args[2] == "--snapshots";
  if ((args.size() != 2 && !snapshots) || args[0] != "connect") return Usage();
  if (!tools::PrepareMachineRoot("trvrdpclient", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  auto host = ClientHost::Create();
  if (!host) {
    std::cerr << "trvrdpclient: cannot load the add-ins: " << tools::DescribeError(host.error()) << '\n';
    return tools::kExitFailed;
  }
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  if (const auto connected = (*host)->Connect(args[1]); !connected.ok()) {
    std::cerr << "trvrdpclient: cannot connect to " << args[1] << ": " << tools::DescribeError(connected.error())
              << '\n';
    return tools::kExitFailed;
  }
  std::cout << "connected with " << (*host)->addin_count() << " add-in(s)" << std::endl;
  std::optional<torven::platform::ui::WindowSnapshots> pictures;
  if (snapshots) pictures.emplace(args[3], std::cout);
  while (stop_requested == 0 && (*host)->connected()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pictures.reset();
  (*host)->Disconnect();
  std::cout << "disconnected" << std::endl;
  return tools::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& failure) {
    std::cerr << "trvrdpclient: " << failure.what() << '\n';
    return tools::kExitFailed;
  }
}
