// The administration program's event-log entries, under the source
// "TrvUserAdmin". Every entry carries one inserted string, the whole text
// the viewer shows (the program's message table holds "%1\r\n" for each
// id). The kind picks the event's type and id: 2 a warning (0x80000000),
// 4 information (0x40000000), anything else an error (0xC0000000).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/security.h"

namespace torven::useradmin {

inline constexpr std::u16string_view kEventSourceName = u"TrvUserAdmin";
inline constexpr std::uint32_t kEventKindWarning = 2;
inline constexpr std::uint32_t kEventKindInformation = 4;
inline constexpr std::uint32_t kEventKindError = 1;

// Writes FormatEventText(id, detail) as an entry of `kind` under `user`
// (the running account's SID; none when null). True when it was written;
// a source that cannot be registered or a failed write give false and show
// nothing.
bool WriteEventLog(std::uint32_t kind, std::uint32_t id, std::optional<std::u16string_view> detail,
                   const platform::Sid* user);

// WriteEventLog with "%s(%08x)" of `code`'s text and the code as detail.
bool WriteEventLogWithCode(std::uint32_t kind, std::uint32_t id, std::uint32_t code, const platform::Sid* user);

// As WriteEventLogWithCode, the detail followed by an empty line and
// `extra` when given.
bool WriteEventLogWithCodeAndDetail(std::uint32_t kind, std::uint32_t id, std::uint32_t code,
                                    std::optional<std::u16string_view> extra, const platform::Sid* user);

}  // namespace torven::useradmin
