// What the programs of bin/ share: their exit statuses, their answer to
// --help and to options they do not know, their check of the machine root
// before they touch it, Win32 numbers put into words, and secrets read from
// standard input.
#pragma once

#include <initializer_list>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::platform::tools {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command could not be carried out
inline constexpr int kExitUsage = 2;   // the command line is wrong

// A program's first look at its command line, before it touches anything:
// `--help` (or `-h`) prints `usage` on `out` and ends the program with
// kExitOk; an option ("--word", or "--word=value") not among `options`
// prints the problem and `usage` on `err` and ends it with kExitUsage.
// Words after a lone "--" are not looked at (they are another program's).
// Nothing when the program may go on.
std::optional<int> AnswerHelpOrUnknownOption(std::string_view program, std::span<const std::string> args,
                                             std::string_view usage, std::initializer_list<std::string_view> options,
                                             std::ostream& out, std::ostream& err);

// The same for argv as main() has it.
std::optional<int> AnswerHelpOrUnknownOption(std::string_view program, int argc, char** argv, std::string_view usage,
                                             std::initializer_list<std::string_view> options, std::ostream& out,
                                             std::ostream& err);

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

// Words for a Win32 number in messages, the system's text for it with the
// number after it, e.g. "the system cannot find the file specified (2)".
std::string DescribeError(Win32Error code);

// The same for the failure of a write in `hive`: a denied write of machine
// settings by a process that may not write them says that it needs root.
std::string DescribeWriteError(Win32Error code, registry::Hive hive = registry::Hive::kLocalMachine);

// The longest password or key a tool takes, in UTF-16 units: what the
// platform's accounts take (PWLEN).
inline constexpr std::size_t kMaxSecretLength = 256;

// One line of standard input (UTF-8, without its line end) as a secret:
// passwords and keys never come from the command line. Nothing, with no
// more read than the longest such line, when it is longer than
// kMaxSecretLength or holds a NUL.
std::optional<SecureU16String> ReadSecretLine(std::istream& in);

// Why ReadSecretLine() gave nothing, for messages.
inline constexpr std::string_view kSecretRefused =
    "longer than 256 characters or holds a NUL (the first line of standard input)";

}  // namespace torven::platform::tools
