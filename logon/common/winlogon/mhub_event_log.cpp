/*
 * Writes the logon modules' numbered entries to the Windows event log. Report checks the number
 * and its switch, builds the text, and writes it with the severity from GetEventType and the id
 * that goes with it. The setting is read and the source registered for each entry, so no state is
 * kept but the source name.
 */
#include "logon/common/winlogon/mhub_event_log.h"

#include "logon/common/module_resources.h"
#include "logon/common/settings/gina_setting.h"

namespace torven {
namespace {

using platform::EventType;

// The module's message table knows one id per severity.
std::uint32_t EventIdOf(EventType type) {
  // The top two bits of a Windows event id carry its severity: 3 error, 2 warning, 1 information.
  switch (type) {
    case EventType::kError: return 0xC0000000;
    case EventType::kWarning: return 0x80000000;
    default: return 0x40000000;
  }
}

}  // namespace

EventType MHubEventLog::GetEventType(int entry) {
  switch (entry) {
    case 1:
    case 3:
    case 5:
    case 7: return EventType::kInformation;
    case 2:
    case 4:
    case 6:
    case 9: return EventType::kWarning;
    default: return EventType::kError;
  }
}

bool MHubEventLog::Report(int entry, const std::u16string* detail) const {
  // Has to come before the shift below, which entry 0 would make a shift by -1. Entry 9 tests bit
  // 8, 0x100.
  if (entry < 1 || entry > 9) return false;
  if ((LogSetting().GetLogGinaSetting() & (1u << (entry - 1))) == 0) return false;
  std::u16string text = logon::LoadModuleString(logon::kIdsEventTextBase + static_cast<std::uint32_t>(entry));
  // The detail follows without a separator, so any space needed must be in one of the two texts.
  if (detail != nullptr) text += *detail;
  platform::Result<platform::EventSource> source = platform::EventSource::Register(source_);
  if (!source) return false;
  const EventType type = GetEventType(entry);
  const std::u16string strings[] = {std::move(text)};
  return source->Report(type, 0, EventIdOf(type), strings).ok();
}

}  // namespace torven
