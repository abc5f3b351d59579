// Requests to NtvCap64 as a program sends them, for the driver's suites.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/device_manager.h"
#include "sensor/sensor_codec.h"
#include "sensor/sensor_device_interface.h"
#include "tests/drivers/support/control_requests.h"

namespace torven::testing {

// Wraps the driver's last-error and command requests around Control, so that a suite passes an
// open handle and gets back a decoded record or the raw reply.
inline sensor::SensorLastError LastError(platform::devices::DeviceHandle& handle) {
  const ControlReply reply = Control(handle, sensor::IOCTL_SENSOR_GET_LAST_ERROR, {}, sizeof(sensor::SensorLastError));
  sensor::SensorLastError record{};
  // Copies only a reply of exactly the record's size. After any other reply, such as one with no
  // output, the caller gets the zeroed record and can't tell it from a reply of zeros.
  if (reply.output.size() == sizeof record) std::memcpy(&record, reply.output.data(), sizeof record);
  return record;
}

// IOCTL_SENSOR_COMMAND with a command's packet.
inline ControlReply Command(platform::devices::DeviceHandle& handle, std::uint8_t code,
                            const std::vector<std::uint8_t>& payload = {}, std::size_t output_size = 512) {
  const auto packet = sensor::EncodeSensorPacket(code, payload);
  const auto bytes = packet->Bytes();
  return Control(handle, sensor::IOCTL_SENSOR_COMMAND, {bytes.begin(), bytes.end()}, output_size);
}

}  // namespace torven::testing
