// The WDM-side library's command helpers: SensorSimpleCommand runs one
// command packet as a transaction; the shared command builders run over it.
// Results: 18 for a record that is not
// usable; a completed transaction s * 65536 + 1 for status s (1 for status
// 0), but 33 when status 0 comes with another data length than the
// command's; 35 when the reply was lost and the sensor reopened; the read's
// failure when even that did not work.
#pragma once

#include <cstdint>
#include <span>

#include "veinprovider/sensor_common/sensor_commands.h"
#include "veinprovider/sensor_interface_wdm/sensor_record.h"

namespace torven::veinprovider {

// Runs a command whose reply carries exactly data.size() data bytes, which
// land in `data`.
int SensorSimpleCommand(SensorDevice& record, std::uint8_t code, std::span<const std::uint8_t> payload,
                        std::span<std::uint8_t> data);

// RESET: the write's failure is answered as it is; the reply's data byte
// becomes the sensor type (0xEE when none came).
int SensorReset(SensorDevice& record);

// The shared command builders over SensorSimpleCommand on this record.
SensorCommands CommandsOf(SensorDevice& record);

}  // namespace torven::veinprovider
