/*
 * Moves bit fields in and out of a byte buffer one bit at a time; reads and writes share one
 * position, which advances only once the whole field is known to fit.
 */
#include "veinprovider/sensor_interface_wdm/bit_cursor.h"

namespace torven::veinprovider {

bool SensorBitCursor::Fits(int count) const {
  return count >= 1 && count <= 32 && static_cast<std::size_t>(count) <= BitsLeft();
}

std::optional<std::uint32_t> SensorBitCursor::Read(int count) {
  if (!Fits(count)) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i, ++position_) {
    const std::uint8_t byte = bytes_[position_ / 8];
    value = value << 1 | ((byte >> (7 - position_ % 8)) & 1u);
  }
  return value;
}

bool SensorBitCursor::Write(int count, std::uint32_t value) {
  if (!Fits(count)) return false;
  for (int i = count - 1; i >= 0; --i, ++position_) {
    std::uint8_t& byte = bytes_[position_ / 8];
    const auto mask = static_cast<std::uint8_t>(0x80u >> (position_ % 8));
    // Only the masked bit changes, so neighbouring fields in the same byte survive; position 10
    // gives mask 0x20 in byte 1.
    byte = ((value >> i) & 1u) != 0 ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
  }
  return true;
}

}  // namespace torven::veinprovider
