// The LED memory of a sensor record: the last CONTROL_PILOT_LED values per
// LED (LED 1 = mask bit 0, LED 2 = mask bit 1), kept across a reopen in place
// so that a recovered sensor can be given its LEDs back.
#pragma once

#include <array>
#include <cstdint>

namespace torven::veinprovider {

struct SensorLedMemory {
  bool valid = false;
  std::uint8_t mode = 0;
  std::uint8_t parameter1 = 0;
  std::uint8_t parameter2 = 0;
};

using SensorLedMemories = std::array<SensorLedMemory, 2>;

// Keeps the values for every LED whose bit is set in `mask`.
void RememberLeds(SensorLedMemories& memories, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                  std::uint8_t parameter2);

// The mask bit of LED `index` (0 or 1).
constexpr std::uint8_t LedMaskOf(std::size_t index) { return static_cast<std::uint8_t>(1u << index); }

}  // namespace torven::veinprovider
