// The input records of the unit controls the device adapter sends, as the
// tests expect them: little-endian 32-bit values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace torven::vein::testing {

inline std::vector<uint8_t> U32Bytes(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return bytes;
}

// Control 4: LED mask, mode and the two timing values.
inline std::vector<uint8_t> Indicator(uint32_t mask, uint32_t mode) { return U32Bytes({mask, mode, 50, 50}); }
// Control 3: the buzzer command's three values for a pattern.
inline std::vector<uint8_t> Buzzer(uint32_t pattern) { return U32Bytes({2, (pattern >> 8) & 0xFF, pattern & 0xFF}); }

inline constexpr uint32_t kBuzzerControl = 3;
inline constexpr uint32_t kIndicatorControl = 4;

}  // namespace torven::vein::testing
