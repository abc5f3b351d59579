/*
 * Turns a message id, an optional detail and a kind into one event-log entry. The two variants
 * with a code only build the detail and then go through WriteEventLog, which registers the source
 * for each entry.
 */
#include "useradmin/utilities/event_log.h"

#include <string>

#include "platform/event_log.h"
#include "useradmin/utilities/messages.h"

namespace torven::useradmin {
namespace {

using platform::EventType;

struct EventKind {
  EventType type;
  std::uint32_t id;
};

// The top two bits of the id carry the severity: 3 for an error, 2 for a warning, 1 for
// information. An unknown kind such as 7 is logged as an error.
EventKind KindOf(std::uint32_t kind) {
  switch (kind) {
    case kEventKindWarning: return {EventType::kWarning, 0x80000000};
    case kEventKindInformation: return {EventType::kInformation, 0x40000000};
    default: return {EventType::kError, 0xC0000000};
  }
}

}  // namespace

bool WriteEventLog(std::uint32_t kind, std::uint32_t id, std::optional<std::u16string_view> detail,
                   const platform::Sid* user) {
  const auto source = platform::EventSource::Register(kEventSourceName);
  if (!source) return false;
  const EventKind event = KindOf(kind);
  // The message id shapes only this text; the entry's own id comes from the kind.
  const std::u16string strings[] = {FormatEventText(id, detail)};
  return source->Report(event.type, 0, event.id, strings, user).ok();
}

bool WriteEventLogWithCode(std::uint32_t kind, std::uint32_t id, std::uint32_t code, const platform::Sid* user) {
  // The temporary detail text lives until the call returns, so viewing it is enough.
  return WriteEventLog(kind, id, FormatCodeDetail(code), user);
}

bool WriteEventLogWithCodeAndDetail(std::uint32_t kind, std::uint32_t id, std::uint32_t code,
                                    std::optional<std::u16string_view> extra, const platform::Sid* user) {
  std::u16string detail = FormatCodeDetail(code);
  if (extra) detail.append(u"\n\n").append(*extra);
  return WriteEventLog(kind, id, detail, user);
}

}  // namespace torven::useradmin
