// CEventLogWriter: how both relay modules write their channel events to the
// event log, as their own event source with the process user's id, filtered
// by the log switch `LogRDPSetting` that the administration program sets:
// bit 0 lets information through, bit 1 errors, any of bits 0-15 warnings
// and the other types. The switch is read once, when the writer is made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/event_log.h"

namespace torven::remotesensor {

// Event ids of the relay's message table, by event type.
inline constexpr std::uint32_t kRelayInformationEventId = 0x60000000;
inline constexpr std::uint32_t kRelayWarningEventId = 0xA0000000;
inline constexpr std::uint32_t kRelayErrorEventId = 0xE0000000;

// What Report returns when the switch filters the event out.
inline constexpr com::HRESULT kEventFilteredOut = 1;

// The switch under HKEY_LOCAL_MACHINE `key_path`: the value's bytes, of any
// type, over 0xFFFFFFFF (log everything); 0xFFFFFFFF when the key or the
// value cannot be read or the value is longer than 4 bytes.
std::uint32_t ReadLogSwitch(std::u16string_view key_path, std::u16string_view value_name);

class CEventLogWriter {
 public:
  // Reads the process user's id and the switch.
  CEventLogWriter(std::u16string source_name, std::u16string_view switch_key_path,
                  std::u16string_view switch_value_name);

  // Writes `message` as the event's one inserted string: S_OK when written,
  // kEventFilteredOut when the switch filters it out, E_FAIL without a source
  // name, else the HRESULT of the event log's error. Information (4) goes as
  // 0x60000000, warning (2) as 0xA0000000, any other type as 0xE0000000 with
  // the error type.
  com::HRESULT Report(std::u16string_view message, platform::EventType type) const;

  std::uint32_t log_switch() const { return switch_; }
  const std::string& user_sid() const { return user_sid_; }

 private:
  // The SID text of the process user (see platform/process_user.h).
  static std::string LoadProcessUserSid();

  std::string user_sid_;
  std::u16string source_name_;
  std::uint32_t switch_;
};

}  // namespace torven::remotesensor
