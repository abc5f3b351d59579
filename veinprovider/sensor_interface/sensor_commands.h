// The library's command helpers: each builds one command packet, runs it
// with SensorCommand into a 512-byte reply buffer and judges the reply.
// Every helper gives 18 for a record that is not usable, 33 for a failed
// transaction or a reply of another data length than the command's, and a
// sensor status s as s * 65536 + 33.
#pragma once

#include <cstdint>
#include <span>

#include "veinprovider/sensor_interface/sensor_record.h"

namespace torven::veinprovider {

// Runs a command whose reply carries exactly data.size() data bytes, which
// land in `data`. 1 or a failure as above.
int SensorSimpleCommand(SensorDevice& record, std::uint8_t code, std::span<const std::uint8_t> payload,
                        std::span<std::uint8_t> data);

// RESET: status 0 with 1 data byte, which becomes the sensor type; anything
// else gives 33.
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

// The camera chip id: register 10 << 8 | register 11, a failed read
// counting as 0.
std::uint32_t SensorReadChipId(SensorDevice& record);

}  // namespace torven::veinprovider
