// trvsignon's message commands, over the installed message library.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>

namespace torven::signon {

inline constexpr char kMessageUsage[] = "trvsignon message ID";
inline constexpr char kBoxUsage[] = "trvsignon box ID [DETAIL] [--type N] --snapshots DIR";

// Prints the text of ID (decimal, or hex after 0x).
int RunMessage(std::span<const std::string> operands, std::istream& in, std::ostream& out, std::ostream& err);

// Shows the box of ID (with DETAIL when given) under the program's title,
// with the buttons and icon of N (the message-box type; default OK with
// the exclamation icon), saves it into DIR, presses its first button and
// prints the answer.
int RunBox(std::span<const std::string> operands, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace torven::signon
