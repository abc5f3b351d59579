// The memory, register, LED, buzzer and GET_INFO commands both sensor
// libraries build alike. Each library gives its own way to run one simple
// command (its transport, its record check and its result codes: the x64
// library answers a sensor status s as s * 65536 + 33, the WDM-side one as
// s * 65536 + 1), so the builders hand on whatever that runner answers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "veinprovider/sensor_auth/sensor_auth.h"
#include "veinprovider/sensor_common/camera_chip.h"
#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::veinprovider {

// Multi-byte command fields travel big-endian.
std::array<std::uint8_t, 4> BigEndianBytes(std::uint32_t value);
std::uint32_t FromBigEndianBytes(const std::array<std::uint8_t, 4>& bytes);

class SensorCommands {
 public:
  // Runs command `code` with `payload`, whose reply must carry exactly
  // data.size() data bytes, which land in `data`; 1 or the library's failure.
  using SimpleCommand = std::function<int(std::uint8_t code, std::span<const std::uint8_t> payload,
                                          std::span<std::uint8_t> data)>;

  // `session` seals WRITE_MEMORY's check value; it stays the caller's and
  // must outlive this object.
  SensorCommands(SimpleCommand run, SensorSession& session) : run_(std::move(run)), session_(&session) {}

  // READ_MEMORY / WRITE_MEMORY of 8 bytes: 31 for an address that is not a
  // multiple of 8 or above 0xFFF8; a write needs the session key for its
  // check value (87 without one).
  int ReadMemory(std::uint32_t address, std::uint8_t* data) const;
  int WriteMemory(std::uint32_t address, const std::uint8_t* data) const;

  int ReadRegister(std::uint8_t address, std::uint8_t* value) const;
  int WriteRegister(std::uint8_t address, std::uint8_t value) const;
  // 32-bit registers, big-endian on the wire; a missing `value` gives 26.
  int ReadRegister32(std::uint32_t address, std::uint32_t* value) const;
  int WriteRegister32(std::uint32_t address, std::uint32_t value) const;

  // CONTROL_PILOT_LED and CONTROL_BUZZER; the LED memory is the library's.
  int PilotLed(std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1, std::uint8_t parameter2) const;
  int Buzzer(std::uint8_t mode, std::uint8_t parameter1, std::uint8_t parameter2) const;
  // GET_INFO's data bytes to `info`; a missing `info` gives 26.
  int QueryInfo(std::uint8_t* info) const;

  // The camera chip's registers through these commands.
  CameraRegisters ChipRegisters() const;

  SensorSession& session() const { return *session_; }

 private:
  SimpleCommand run_;
  SensorSession* session_;
};

// Defined by each library over its own record and transport (its header
// says what the results mean): runs a command whose reply carries exactly
// data.size() data bytes, which land in `data`.
int SensorSimpleCommand(SensorDevice& record, std::uint8_t code, std::span<const std::uint8_t> payload,
                        std::span<std::uint8_t> data);

// The builders above over SensorSimpleCommand on a library's record (a
// template only because each library has its own record type).
template <class Record>
SensorCommands CommandsOf(Record& record) {
  return SensorCommands(
      [&record](std::uint8_t code, std::span<const std::uint8_t> payload, std::span<std::uint8_t> data) {
        return SensorSimpleCommand(record, code, payload, data);
      },
      record.session);
}

// The library's memory and register functions on its record, as the
// commands above.
template <class Record>
int SensorReadMemory(Record& record, std::uint32_t address, std::uint8_t* data) {
  return CommandsOf(record).ReadMemory(address, data);
}
template <class Record>
int SensorWriteMemory(Record& record, std::uint32_t address, const std::uint8_t* data) {
  return CommandsOf(record).WriteMemory(address, data);
}
template <class Record>
int SensorReadRegister(Record& record, std::uint8_t address, std::uint8_t* value) {
  return CommandsOf(record).ReadRegister(address, value);
}
template <class Record>
int SensorWriteRegister(Record& record, std::uint8_t address, std::uint8_t value) {
  return CommandsOf(record).WriteRegister(address, value);
}
template <class Record>
int SensorReadRegister32(Record& record, std::uint32_t address, std::uint32_t* value) {
  return CommandsOf(record).ReadRegister32(address, value);
}
template <class Record>
int SensorWriteRegister32(Record& record, std::uint32_t address, std::uint32_t value) {
  return CommandsOf(record).WriteRegister32(address, value);
}

}  // namespace torven::veinprovider
