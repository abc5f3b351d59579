// The system's message table behind FORMAT_MESSAGE_FROM_SYSTEM.
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"

namespace torven::platform {

// The table, in US English; made on first use and kept.
const ui::ResourceSet& SystemMessages();

// The number the system's table knows `message_id` by: a Win32 number for
// an HRESULT_FROM_WIN32 (0x8007xxxx), else the number itself.
std::uint32_t SystemMessageNumber(std::uint32_t message_id);

}  // namespace torven::platform
