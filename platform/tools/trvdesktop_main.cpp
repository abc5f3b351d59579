// trvdesktop: see trvdesktop_cli.h.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/tools/tool_messages.h"
#include "platform/tools/trvdesktop_cli.h"

int main(int argc, char** argv) {
  try {
    // Skips argv[0], since RunTrvdesktop takes its arguments without the program name.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return torven::platform::tools::RunTrvdesktop(args, std::cin, std::cout, std::cerr);
  } catch (const std::exception& failure) {
    // A thrown std::exception ends as a message and a failure status instead of terminating the
    // process.
    std::cerr << "trvdesktop: " << failure.what() << '\n';
    return torven::platform::tools::kExitFailed;
  }
}
