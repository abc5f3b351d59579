#pragma once

// Four-byte little-endian values as stored data and the registry's DWORDs
// carry them, read byte by byte so alignment and host order never matter.

#include <cstdint>

namespace torven::platform {

constexpr std::uint32_t LoadLittleEndian32(const std::uint8_t* bytes) noexcept {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

}  // namespace torven::platform
