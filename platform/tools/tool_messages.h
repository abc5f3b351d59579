// What the command-line tools (trvreg, trvinstall, trvsim) share: their exit
// statuses, their check of the machine root before they touch it, Win32
// numbers put into words, and secrets read from standard input.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::platform::tools {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command could not be carried out
inline constexpr int kExitUsage = 2;   // the command line is wrong

// How a command uses the machine root.
enum class RootUse {
  kRead,   // a missing root is a failure: there is nothing to read
  kSetUp,  // a missing root is created, and the command says so
};

// Whether `tool`'s command may go on with the machine root: false, with the
// reason told on `err`, when the root is not a folder, or is missing and the
// command only reads. Tells on `err` when it creates the root, and which one
// it is when TORVEN_ROOT is not set.
bool PrepareMachineRoot(std::string_view tool, RootUse use, std::ostream& err);

// Words for a Win32 number in messages, e.g. "not found (2)".
std::string DescribeError(Win32Error code);

// The same for the failure of a write: a denied write of this process, which
// may not write machine settings, says that it needs root.
std::string DescribeWriteError(Win32Error code);

// One line of standard input (UTF-8, without its line end) as a secret:
// passwords and keys never come from the command line.
SecureU16String ReadSecretLine(std::istream& in);

}  // namespace torven::platform::tools
