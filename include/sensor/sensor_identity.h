// The sensor identity settings: which USB device is the K-7 sensor module.
// One value for the whole system, shared by the sensor libraries (which
// match interface paths and device ids against them), the driver's binding
// in the device manager, and the simulated sensor (which reports them).
#pragma once

#include <cstdint>
#include <string_view>

#include "sensor/sensor_device_interface.h"

namespace torven::sensor {

// The hardware id text of interface paths (the 17 characters after the
// 8-character prefix), and the same two ids as numbers (SensorDeviceIds).
inline constexpr std::string_view SensorHardwareId = "vid_4e56&pid_4b37";
inline constexpr std::uint16_t SensorVendorId = 0x4E56;
inline constexpr std::uint16_t SensorProductId = 0x4B37;

static_assert(SensorHardwareId.size() == kHardwareIdLength);

}  // namespace torven::sensor
