// Device requests of a sensor record, and SensorCommand: one
// IOCTL_SENSOR_COMMAND transaction that recovers when the sensor has
// re-enumerated on the bus.
//
// Recovery after a failed request: the device handle is closed and the
// interfaces listed again. A path that has left the list fails the
// transaction at once. A listed path of a sensor that re-enumerates after a
// failure (info bytes (2, 5 or more) or (0, 0)) is polled every 500 ms while
// it stays listed, for at most 35 s; then, after 1.5 s, the path is opened
// again (up to 3 tries, 500 ms after each failed one) and the command sent
// once more, whose outcome is the transaction's. Three failed opens leave
// the record without its device (unusable until closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/device_manager.h"
#include "veinprovider/sensor_auth/sensor_auth.h"
#include "veinprovider/sensor_interface/sensor_record.h"

namespace torven::veinprovider {

// Sends one I/O control request on the record's device; a failure leaves
// its system error code in the record.
platform::devices::IoResult SensorDeviceRequest(SensorDevice& record, std::uint32_t code,
                                                std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

// Runs `packet` as a command transaction with recovery (above). True when
// it completed, with `*information` output bytes filled.
bool SensorCommand(SensorDevice& record, std::span<const std::uint8_t> packet, std::span<std::uint8_t> output,
                   std::size_t* information);

// The sensor authentication's way to run a command on this record.
SensorSendCommand RecordSender(SensorDevice& record);

}  // namespace torven::veinprovider
