// Bit-cursor helpers of the WDM-side library: reading and writing bit
// fields, most significant bit first, at a cursor moving through a byte
// buffer. Every access is checked against the buffer's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace torven::veinprovider {

class SensorBitCursor {
 public:
  explicit SensorBitCursor(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

  // The next `count` bits (1 to 32) as a number; nothing, and the cursor
  // unmoved, when fewer are left or the count is out of range.
  std::optional<std::uint32_t> Read(int count);
  // Writes the low `count` bits of `value` at the cursor; false as above.
  bool Write(int count, std::uint32_t value);

  std::size_t BitsLeft() const { return bytes_.size() * 8 - position_; }

 private:
  bool Fits(int count) const;

  std::span<std::uint8_t> bytes_;
  std::size_t position_ = 0;  // in bits from the first byte's top bit
};

}  // namespace torven::veinprovider
