/*
 * Picks a command from a table by the first argument and runs it on the remaining ones. Help and
 * unknown options are answered first and an unknown command next, so none of these needs the
 * machine root, which is prepared just before the command runs.
 */
#include "signon/tools/trvsignon_cli.h"

#include <algorithm>

#include "platform/tools/tool_messages.h"
#include "signon/tools/data_commands.h"
#include "signon/tools/message_commands.h"

namespace torven::signon {
namespace {

namespace tools = platform::tools;

struct Command {
  std::string_view name;
  std::string_view usage;
  // Of the two RunData overloads, this pointer type selects the one without a settings parameter.
  CommandFunction run;
};

// One line per command.
constexpr Command kCommands[] = {
    {"message", kMessageUsage, RunMessage},
    {"box", kBoxUsage, RunBox},
    {"data", kDataUsage, RunData},
};

std::string Usage() {
  std::string usage = "usage:";
  for (const Command& command : kCommands) usage.append("\n  ").append(command.usage);
  return usage + "\n";
}

}  // namespace

int RunTrvsignon(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string usage = Usage();
  if (const auto answered =
          tools::AnswerHelpOrUnknownOption("trvsignon", args, usage, {"--snapshots", "--type"}, out, err)) {
    return *answered;
  }
  const auto command = std::find_if(std::begin(kCommands), std::end(kCommands), [&](const Command& known) {
    // An empty argument list matches nothing and ends in the usage text alone.
    return !args.empty() && args.front() == known.name;
  });
  if (command == std::end(kCommands)) {
    if (!args.empty()) err << "trvsignon: unknown command '" << args.front() << "'\n";
    err << usage;
    return tools::kExitUsage;
  }
  if (!tools::PrepareMachineRoot("trvsignon", tools::RootUse::kRead, err)) return tools::kExitFailed;
  const int status = command->run(std::span(args).subspan(1), in, out, err);
  // Commands report a usage error by status only; their usage line is written here.
  if (status == tools::kExitUsage) err << "usage: " << command->usage << '\n';
  return status;
}

}  // namespace torven::signon
