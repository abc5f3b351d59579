// trvsignon: see trvsignon_cli.h.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/tools/tool_messages.h"
#include "signon/tools/trvsignon_cli.h"

// Runs the tool on the arguments after the program name and the standard streams; a standard
// exception becomes one error line and the failure status.
int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return torven::signon::RunTrvsignon(args, std::cin, std::cout, std::cerr);
  } catch (const std::exception& failure) {
    std::cerr << "trvsignon: " << failure.what() << '\n';
    return torven::platform::tools::kExitFailed;
  }
}
