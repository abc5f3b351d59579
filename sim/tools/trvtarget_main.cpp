// trvtarget: see trvtarget_cli.h.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/tools/tool_messages.h"
#include "sim/tools/trvtarget_cli.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return torven::sim::tools::RunTrvtarget(args, std::cout, std::cerr);
  } catch (const std::exception& failure) {
    std::cerr << "trvtarget: " << failure.what() << '\n';
    return torven::platform::tools::kExitFailed;
  }
}
