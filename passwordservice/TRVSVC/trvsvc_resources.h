// TRVSVC's resources, described in code: its string table (string 100, the
// service name, which is also its display name and event source) and its
// message table, whose every entry shows the event's one inserted string.
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"

namespace torven::trvsvc {

inline constexpr std::uint32_t kIdsServiceName = 100;

// Made once; safe to use from any thread.
const platform::ui::ResourceSet& TrvsvcResources();

}  // namespace torven::trvsvc
