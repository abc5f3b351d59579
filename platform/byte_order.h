#pragma once

// Four-byte little-endian values as stored data and the registry's DWORDs
// carry them, read byte by byte so alignment and host order never matter.

#include <cstdint>

namespace torven::platform {

constexpr std::uint32_t LoadLittleEndian32(const std::uint8_t* bytes) noexcept {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

constexpr void StoreLittleEndian32(std::uint32_t value, std::uint8_t* bytes) noexcept {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace torven::platform
