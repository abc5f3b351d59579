// The store's choice of a new record number.
#pragma once

#include <cstdint>
#include <span>

#include "platform/result.h"

namespace torven::userdb {

// The smallest record number no item of `plain` has: {0, 1, 3} gives 2,
// {1, 2} gives 0, {0, 1, 2} gives 3. 87 when the database is full
// (65535 items) or malformed.
platform::Win32Error SmallestFreeRecordId(std::span<const std::uint8_t> plain, std::uint16_t* id);

}  // namespace torven::userdb
