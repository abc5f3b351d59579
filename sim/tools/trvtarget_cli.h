// trvtarget, the program: windows of a program of the logon session, as an
// INI file describes them (sim/target/target_layout.h), recording every
// message they get; test equipment for the programs that read and drive
// other programs' windows. Exit 0 once its main window is closed (or it got
// kWmQuit), 1 when the layout cannot be read or its windows cannot be made,
// 2 for a wrong command line.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace torven::sim::tools {

// `args` without the program's name.
int RunTrvtarget(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace torven::sim::tools
