// The message library's event-log entries, under the source named by its
// string 1 ("Vaultrix"). Each entry carries one inserted string, the whole
// text the viewer shows. A warning (2) is written with the id 0xA0000000,
// information (4) with 0x60000000, any other type as an error with
// 0xE0000000.
//
// Authentication-log entries are filtered by LogVXSetting (read at every
// call): bit 0 lets successes through, bit 1 failures. A success (type 4 or
// 0) is written as information. A null text anywhere formats as empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/security.h"

namespace torven::signon {

// One event of `type` and `category` with `text` under `user` (none when
// null). False when the source name is missing, the source cannot be
// registered or the report fails.
bool LogEvent(std::u16string_view text, std::uint16_t type, std::uint16_t category, const platform::Sid* user);

// An error entry "<file> - <line>, <function>\n<text of id>[\n\n<detail>]\n",
// the file without its folders; no category, no user.
bool ErrorLog(std::string_view source_file, std::string_view function, int line, std::uint32_t id,
              const char16_t* detail);

// One sign-on's authentication-log entry. `head` is the caller's head
// message (VXAutoSpecifiedLogW); without it the sign-on's own heads are used.
struct AuthLogEntry {
  com::HRESULT hr = com::S_OK;
  std::optional<std::uint32_t> head;
  const char16_t* name = nullptr;
  const char16_t* registrant = nullptr;
  const char16_t* remark = nullptr;
  const char16_t* detail = nullptr;
  std::uint16_t type = 0;
  const platform::Sid* user = nullptr;
  std::uint16_t category = 0;
};

// The entry's text, or nothing when `log_switches` filter it out.
std::optional<std::u16string> AuthLogText(const AuthLogEntry& entry, std::uint32_t manage_mode,
                                          std::uint32_t log_switches);

// Writes the entry: false when filtered out or not written.
bool AuthLog(const AuthLogEntry& entry, std::uint32_t manage_mode);

}  // namespace torven::signon
