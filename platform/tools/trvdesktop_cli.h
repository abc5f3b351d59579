// The trvdesktop command line: the person at the session's desktop, for
// demos and scripts. Lists the session's top-level windows, waits for one,
// types into, presses, picks in and reads the controls of any program's
// windows, broadcasts registered messages, closes windows and saves their
// pictures. One command per run; see kTrvdesktopUsage in the source.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>

namespace torven::platform::tools {

// Runs one command (`args` without the program name); a text to type given
// as "-" is read from `in`. Results go to `out`, messages to `err`.
int RunTrvdesktop(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace torven::platform::tools
