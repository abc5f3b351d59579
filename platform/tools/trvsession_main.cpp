// trvsession: runs a program in a remote session of this machine.
//
//   trvsession run [--wait-client] -- <program> [args...]
//
// Makes a remote session (see platform/remote_desktop/session_host.h),
// prints its id and the client PC's socket path, optionally waits until a
// client PC has connected, runs the program in the session and ends the
// session when the program exits. The exit status is the program's (1 when
// it could not be run, 2 for a wrong command line).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/remote_desktop/session_host.h"
#include "platform/session.h"
#include "platform/tools/tool_messages.h"

namespace {

namespace tools = torven::platform::tools;

int Usage() {
  std::cerr << "usage: trvsession run [--wait-client] -- <program> [args...]\n";
  return tools::kExitUsage;
}

// Runs `program` with the session's id in its environment; its exit status.
int RunInSession(std::uint32_t session_id, std::vector<std::string> program) {
  std::vector<char*> argv;
  for (std::string& arg : program) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return tools::kExitFailed;
  if (child == 0) {
    ::setenv(torven::platform::kSessionIdVariable, std::to_string(session_id).c_str(), 1);
    ::execvp(argv[0], argv.data());
    std::cerr << "trvsession: cannot run " << argv[0] << '\n';
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return tools::kExitFailed;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "run") return Usage();
  bool wait_client = false;
  std::size_t at = 1;
  for (; at < args.size() && args[at] != "--"; ++at) {
    if (args[at] != "--wait-client") return Usage();
    wait_client = true;
  }
  if (at + 1 >= args.size()) return Usage();
  if (!tools::PrepareMachineRoot("trvsession", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  auto host = torven::platform::remote_desktop::SessionHost::Create();
  if (!host) {
    std::cerr << "trvsession: cannot make a session: " << tools::DescribeError(host.error()) << '\n';
    return tools::kExitFailed;
  }
  std::cout << "session " << (*host)->session_id() << "\nclient socket " << (*host)->client_socket_path().string()
            << std::endl;
  while (wait_client && !(*host)->WaitForClient(1000)) {
  }
  return RunInSession((*host)->session_id(), std::vector<std::string>(args.begin() + at + 1, args.end()));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& failure) {
    std::cerr << "trvsession: " << failure.what() << '\n';
    return tools::kExitFailed;
  }
}
