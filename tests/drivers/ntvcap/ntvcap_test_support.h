// Requests to NtvCap as the WDM-side library sends them: pipe requests with
// their 8-byte header, and a whole command transaction built from them (the
// packet in one write, the reply read as the protocol reads it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/device_manager.h"
#include "platform/secure_bytes.h"
#include "sensor/sensor_codec.h"
#include "sensor/sensor_device_interface.h"
#include "tests/drivers/support/control_requests.h"
#include "veinprovider/sensor_auth/sensor_auth.h"

namespace torven::testing {

inline std::vector<std::uint8_t> PipeRequest(std::uint8_t endpoint, std::uint32_t length,
                                             const std::vector<std::uint8_t>& data = {}) {
  std::vector<std::uint8_t> request(sizeof(sensor::SensorPipeRequest), 0);
  request[0] = endpoint;
  std::memcpy(request.data() + 4, &length, sizeof length);
  request.insert(request.end(), data.begin(), data.end());
  return request;
}

// A write as the library sends it: the header, the data and 3 zero bytes (the
// driver takes at least 12 bytes of input).
inline ControlReply WritePipe(platform::devices::DeviceHandle& handle, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> request =
      PipeRequest(sensor::kSensorBulkOutEndpoint, static_cast<std::uint32_t>(data.size()), data);
  request.resize(request.size() + 3, 0);
  return Control(handle, sensor::IOCTL_SENSOR_WRITE_PIPE, request, 0);
}

inline ControlReply ReadPipe(platform::devices::DeviceHandle& handle, std::uint32_t length) {
  return Control(handle, sensor::IOCTL_SENSOR_READ_PIPE, PipeRequest(sensor::kSensorBulkInEndpoint, length), length);
}

// One command transaction over pipe requests: the reply's status byte with
// its data, or nothing when a request failed or came short.
inline std::optional<std::uint8_t> PipeTransact(platform::devices::DeviceHandle& handle,
                                                std::span<const std::uint8_t> packet, platform::SecureBytes& data) {
  if (WritePipe(handle, {packet.begin(), packet.end()}).result.status != platform::kStatusSuccess) return std::nullopt;
  auto read_exact = [&handle](std::span<std::uint8_t> into) {
    for (std::size_t at = 0; at < into.size();) {
      const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(into.size() - at, sensor::kFrameSize));
      const ControlReply reply = ReadPipe(handle, piece);
      if (reply.result.status != platform::kStatusSuccess || reply.output.size() != piece) return false;
      std::copy(reply.output.begin(), reply.output.end(), into.begin() + static_cast<std::ptrdiff_t>(at));
      at += piece;
    }
    return true;
  };
  return sensor::ReadSensorReply(read_exact, data);
}

inline veinprovider::SensorSendCommand PipeSender(platform::devices::DeviceHandle& handle) {
  return [&handle](std::span<const std::uint8_t> packet, platform::SecureBytes& data) {
    return PipeTransact(handle, packet, data);
  };
}

}  // namespace torven::testing
