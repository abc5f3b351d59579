// The demos' simulated sensor: plugged from a firmware-key file, and what it
// shows after an outcome signal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/k7/k7_firmware.h"
#include "sim/tools/sensor_machine.h"

namespace torven::vein::demo {

// Plugs sensor `serial_number` keyed by `keys_file` behind NtvCap64.dll;
// nothing, with the reason on standard error, when that fails.
std::optional<sim::tools::SensorMachine> StartDemoSensor(const std::string& keys_file, std::uint32_t serial_number);

// Prints the two LEDs and the buzzer as the firmware holds them, and the
// last pattern the buzzer played.
void PrintSensorSignal(sim::K7Firmware& sensor);

}  // namespace torven::vein::demo
