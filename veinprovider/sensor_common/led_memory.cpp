/*
 * Overwrites the entries the mask selects and leaves the others as they were: mask 2 changes only
 * entry 1, and bits above bit 1 match no entry.
 */
#include "veinprovider/sensor_common/led_memory.h"

namespace torven::veinprovider {

void RememberLeds(SensorLedMemories& memories, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                  std::uint8_t parameter2) {
  for (std::size_t led = 0; led < memories.size(); ++led) {
    if ((mask & LedMaskOf(led)) != 0) memories[led] = {true, mode, parameter1, parameter2};
  }
}

}  // namespace torven::veinprovider
