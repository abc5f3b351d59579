// The bytes of the installer's protected settings, one definition per file.
#pragma once

#include <array>
#include <cstdint>

namespace torven::platform::tools {

// "SensorKeyTable": the K-7 sensor keys in their 2048-byte stored form.
extern const std::array<std::uint8_t, 2048> kSensorKeyTablePayload;

}  // namespace torven::platform::tools
