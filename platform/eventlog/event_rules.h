// The bounds every stored event keeps: checked before a report is written
// and again on every row read back, so a damaged file cannot hand callers
// oversized or malformed text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/event_log.h"
#include "platform/text.h"

namespace torven::platform::eventlog {

inline bool IsKnownEventType(std::int64_t type) {
  for (EventType known : {EventType::kError, EventType::kWarning, EventType::kInformation,
                          EventType::kAuditSuccess, EventType::kAuditFailure}) {
    if (type == static_cast<std::int64_t>(known)) return true;
  }
  return false;
}

inline bool IsBoundedUtf8(std::string_view value, std::size_t max_bytes) {
  return value.size() <= max_bytes && text::Utf8ToUtf16(value).has_value();
}

}  // namespace torven::platform::eventlog
