// The K-7's USB configuration as a device reports it: one interface with the
// bulk OUT pipe for command packets and the bulk IN pipe for replies.
#pragma once

#include "platform/usb.h"
#include "sensor/sensor_device_interface.h"

namespace torven::sensor {

inline platform::usb::ConfigurationDescriptor SensorUsbConfiguration() {
  constexpr std::uint16_t kMaxPacketSize = 512;
  platform::usb::InterfaceDescriptor interface;
  interface.endpoints = {{kSensorBulkOutEndpoint, platform::usb::kTransferTypeBulk, kMaxPacketSize},
                         {kSensorBulkInEndpoint, platform::usb::kTransferTypeBulk, kMaxPacketSize}};
  platform::usb::ConfigurationDescriptor configuration;
  configuration.interfaces = {interface};
  return configuration;
}

}  // namespace torven::sensor
