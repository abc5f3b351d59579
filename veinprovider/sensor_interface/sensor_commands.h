// The library's command helpers: SensorSimpleCommand runs one command packet
// with SensorCommand into a 512-byte reply buffer and judges the reply; the
// shared command builders (CommandsOf) run over it. Every helper gives 18
// for a record that is not usable, 33 for a failed transaction or a reply of
// another data length than the command's, and a sensor status s as
// s * 65536 + 33.
#pragma once

#include <cstdint>

#include "veinprovider/sensor_common/sensor_commands.h"
#include "veinprovider/sensor_interface/sensor_record.h"

namespace torven::veinprovider {

// RESET: status 0 with 1 data byte, which becomes the sensor type; anything
// else gives 33.
int SensorReset(SensorDevice& record);

// The camera chip id: register 10 << 8 | register 11, a failed read
// counting as 0.
std::uint32_t SensorReadChipId(SensorDevice& record);

}  // namespace torven::veinprovider
