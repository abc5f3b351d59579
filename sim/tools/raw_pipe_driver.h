// A driver for the demo that serves only the raw pipe requests of the
// framework-based driver's interface (IOCTL_SENSOR_WRITE_PIPE,
// IOCTL_SENSOR_READ_PIPE, IOCTL_SENSOR_GET_DEVICE_IDS), so trvsim can show a
// simulated sensor on the device manager and talk to it through a handle.
#pragma once

#include <memory>

#include "platform/device_manager.h"

namespace torven::sim::tools {

class RawPipeDriver final : public platform::devices::DeviceDriver {
 public:
  std::unique_ptr<platform::devices::DeviceObject> AddDevice(std::shared_ptr<platform::usb::UsbDevice> device,
                                                             platform::devices::InterfaceRegistrar& interfaces) override;
};

}  // namespace torven::sim::tools
