// The trvdb command line: lists and adds records of the user database, for
// scripts and the demo. Passwords come from standard input only and are
// never printed.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>

namespace torven::userdb {

// Runs one command (`args` without the program name); the password of
// `add` is the first line of `in`.
int RunTrvdb(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace torven::userdb
