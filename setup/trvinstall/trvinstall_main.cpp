// trvinstall: see trvinstall_cli.h.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "setup/trvinstall/trvinstall_cli.h"
#include "platform/tools/tool_messages.h"

int main(int argc, char** argv) {
  try {
    // The program name is left out, as RunTrvinstall expects. Copying inside the try block lets a
    // failed allocation end in the message and failed status below.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return torven::platform::tools::RunTrvinstall(args, std::cout, std::cerr);
  } catch (const std::exception& failure) {
    std::cerr << "trvinstall: " << failure.what() << '\n';
    return torven::platform::tools::kExitFailed;
  }
}
