// The WDM-side library's command helpers: each builds one command packet
// and runs it as a transaction. Results: 18 for a record that is not
// usable; a completed transaction s * 65536 + 1 for status s (1 for status
// 0), but 33 when status 0 comes with another data length than the
// command's; 35 when the reply was lost and the sensor reopened; the read's
// failure when even that did not work.
#pragma once

#include <cstdint>
#include <span>

#include "veinprovider/sensor_interface_wdm/sensor_record.h"

namespace torven::veinprovider {

// Runs a command whose reply carries exactly data.size() data bytes, which
// land in `data`.
int SensorSimpleCommand(SensorDevice& record, std::uint8_t code, std::span<const std::uint8_t> payload,
                        std::span<std::uint8_t> data);

// RESET: the write's failure is answered as it is; the reply's data byte
// becomes the sensor type (0xEE when none came).
int SensorReset(SensorDevice& record);

// READ_MEMORY / WRITE_MEMORY of 8 bytes: 31 for an address that is not a
// multiple of 8 or above 0xFFF8; a write needs the session key for its
// check value (87 without one).
int SensorReadMemory(SensorDevice& record, std::uint32_t address, std::uint8_t* data);
int SensorWriteMemory(SensorDevice& record, std::uint32_t address, const std::uint8_t* data);

int SensorReadRegister(SensorDevice& record, std::uint8_t address, std::uint8_t* value);
int SensorWriteRegister(SensorDevice& record, std::uint8_t address, std::uint8_t value);
// 32-bit registers, big-endian on the wire; a missing `value` gives 26.
int SensorReadRegister32(SensorDevice& record, std::uint32_t address, std::uint32_t* value);
int SensorWriteRegister32(SensorDevice& record, std::uint32_t address, std::uint32_t value);

}  // namespace torven::veinprovider
