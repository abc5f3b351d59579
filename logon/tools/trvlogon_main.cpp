// trvlogon: see trvlogon_cli.h.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "logon/tools/trvlogon_cli.h"
#include "platform/tools/tool_messages.h"

// Starting at argv + 1 leaves out the program's name. A std::exception from any command ends as a
// message and a failed status.
int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return torven::logon::RunTrvlogon(args, std::cin, std::cout, std::cerr);
  } catch (const std::exception& failure) {
    std::cerr << "trvlogon: " << failure.what() << '\n';
    return torven::platform::tools::kExitFailed;
  }
}
