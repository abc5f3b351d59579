// The keys a simulated sensor's firmware holds, as the sensor stage writes
// them: 16 lines of 32 hex digits, keys 0 to 15.
#pragma once

#include <optional>
#include <string>

#include "sim/k7/k7_firmware.h"

namespace torven::sim::tools {

// Nothing when the file cannot be read or does not hold 16 such keys.
std::optional<SensorKeys> ReadFirmwareKeys(const std::string& file_name);

}  // namespace torven::sim::tools
