// Value data crossing the API: the 8-bit forms' conversion of string data
// and the copy into a caller's buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/registry.h"
#include "platform/result.h"

namespace torven::platform::registry {

// Stored (UTF-16LE) form of string data given as UTF-8 bytes; 87 when the
// bytes are not UTF-8.
Result<std::vector<std::uint8_t>> StringDataFromUtf8(std::span<const std::uint8_t> utf8);

// UTF-8 bytes of stored string data; unpaired surrogates become U+FFFD.
std::vector<std::uint8_t> StringDataToUtf8(std::span<const std::uint8_t> stored);

// Copies data into a caller's buffer. In: *size is the buffer's capacity;
// out: the data's size. A null buffer asks for the size only; a short one
// gives 234 with the needed size. `size` may be null only with `buffer`.
Status CopyDataOut(std::span<const std::uint8_t> data, std::uint8_t* buffer, std::uint32_t* size);

}  // namespace torven::platform::registry
