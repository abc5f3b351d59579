// trvevents: lists the machine's event log, oldest first.
//
//   trvevents [SOURCE]
//
// One line per event: record number, source, type, event id, the user's
// SID (as user=S-1-..., when the event has one) and the inserted strings;
// only SOURCE's events when one is named.
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event_log.h"
#include "platform/tools/tool_messages.h"

namespace {

namespace tools = torven::platform::tools;
using torven::platform::EventType;

const char* TypeName(EventType type) {
  switch (type) {
    case EventType::kError:
      return "error";
    case EventType::kWarning:
      return "warning";
    case EventType::kInformation:
      return "information";
    case EventType::kAuditSuccess:
      return "audit success";
    case EventType::kAuditFailure:
      return "audit failure";
  }
  return "other";
}

constexpr std::string_view kUsage = "usage: trvevents [SOURCE]\n";

int Run(int argc, char** argv) {
  if (const auto answered =
          tools::AnswerHelpOrUnknownOption("trvevents", argc, argv, kUsage, {}, std::cout, std::cerr)) {
    return *answered;
  }
  if (argc > 2) {
    std::cerr << kUsage;
    return tools::kExitUsage;
  }
  if (!tools::PrepareMachineRoot("trvevents", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  const std::optional<std::string> source = argc == 2 ? std::optional<std::string>(argv[1]) : std::nullopt;
  auto events = torven::platform::ReadEvents(source);
  if (!events) {
    std::cerr << "trvevents: cannot read the event log: " << tools::DescribeError(events.error()) << '\n';
    return tools::kExitFailed;
  }
  for (const auto& event : *events) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", event.event_id);
    std::cout << event.record_number << ' ' << event.source << ' ' << TypeName(event.type) << ' ' << id;
    if (!event.user.empty()) std::cout << " user=" << event.user;
    for (const std::string& text : event.strings) std::cout << " \"" << text << '"';
    std::cout << '\n';
  }
  return tools::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "trvevents: " << failure.what() << '\n';
    return tools::kExitFailed;
  }
}
