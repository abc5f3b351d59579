// LogonUI: see logonui_cli.h.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/tools/tool_messages.h"
#include "sim/tools/logonui_cli.h"

// Passes the arguments after the program's name to RunLogonUi and turns an escaping std::exception
// into a message on stderr and the failure status.
int main(int argc, char** argv) {
  try {
    return torven::sim::tools::RunLogonUi(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  } catch (const std::exception& failure) {
    std::cerr << "LogonUI: " << failure.what() << '\n';
    return torven::platform::tools::kExitFailed;
  }
}
