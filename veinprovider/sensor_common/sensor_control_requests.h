// The SensorControl requests both libraries answer alike on a usable
// record: 1 and 2 (memory), 6 (key number and sensor type), 7 to 10
// (exposure and gain on the camera chip), 15 to 17 (32-bit registers).
// Arguments are numbers or the addresses of the request's buffers and out
// values; a missing buffer or out value gives 26.
#pragma once

#include <cstdint>

#include "veinprovider/sensor_common/sensor_commands.h"

namespace torven::veinprovider {

// The 32-bit register pair of requests 14 and 15.
inline constexpr std::uint32_t kSensorRegisterPairHigh = 0x04006004;
inline constexpr std::uint32_t kSensorRegisterPairLow = 0x04006000;

// A control argument taken as the address of the request's buffer or out
// value.
template <class T>
T* ControlOut(std::uintptr_t argument) {
  return reinterpret_cast<T*>(argument);
}

inline std::uint8_t ControlByte(std::uintptr_t argument) { return static_cast<std::uint8_t>(argument); }

// What the shared requests need of a record.
struct SensorRequestTarget {
  const SensorCommands& commands;
  std::uint32_t chip_id;     // the camera chip whose register layout requests 7 to 10 use
  std::uint8_t sensor_type;  // request 6
};

// Answers one of the requests above; kSensorResultUnknownRequest for any
// other.
int SensorCommonRequest(const SensorRequestTarget& target, int request, std::uintptr_t a, std::uintptr_t b);

}  // namespace torven::veinprovider
