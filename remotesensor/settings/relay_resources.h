// The resources of the two relay modules, described in code: each module's
// string table (its event source name, the key and value of its log switch,
// and the texts of its channel events, in Japanese) and its message table,
// whose every entry shows the event's one inserted string.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/hresult.h"
#include "platform/event_log.h"
#include "platform/ui/resources.h"
#include "remotesensor/settings/event_log_writer.h"

namespace torven::remotesensor {

inline constexpr std::uint32_t kIdsSourceName = 101;
inline constexpr std::uint32_t kIdsLogKeyPath = 1001;
inline constexpr std::uint32_t kIdsLogValueName = 1002;

// The channel events, by the string id of their text.
enum class RelayEvent : std::uint32_t {
  kChannelOpened = 61441,
  kChannelClosed = 61442,
  kChannelOpenFailed = 61697,
  kChannelCloseFailed = 61698,
  kChannelWriteFailed = 61699,  // client only
};

// The event type each event is written with.
platform::EventType EventTypeOf(RelayEvent event);

const platform::ui::ResourceSet& RemoteSensorServerResources();
const platform::ui::ResourceSet& RemoteSensorClientResources();

// A writer with the module's source name and log switch (strings 101, 1001,
// 1002 of `resources`).
CEventLogWriter MakeEventLogWriter(const platform::ui::ResourceSet& resources);

// Reports `event` with its text from `resources` (empty when the table has
// none), as Report does.
com::HRESULT ReportRelayEvent(const CEventLogWriter& writer, const platform::ui::ResourceSet& resources,
                              RelayEvent event);

}  // namespace torven::remotesensor
