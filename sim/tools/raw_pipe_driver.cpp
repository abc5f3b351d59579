/*
 * Passes raw requests from a device handle straight to the USB device's bulk pipes, or answers
 * them from its descriptor. Adding a device registers the sensor interface and returns an object
 * that shares ownership of the USB device and serves requests one at a time. Each answer is a
 * status with a byte count.
 */
#include "sim/tools/raw_pipe_driver.h"

#include <cstring>
#include <mutex>

#include "sensor/sensor_device_interface.h"

namespace torven::sim::tools {
namespace {

using platform::devices::IoResult;

constexpr std::uint32_t kTransferTimeoutMs = 3000;

class RawPipeDevice final : public platform::devices::DeviceObject {
 public:
  explicit RawPipeDevice(std::shared_ptr<platform::usb::UsbDevice> usb) : usb_(std::move(usb)) {}

  IoResult IoControl(std::uint32_t code, std::span<const std::uint8_t> input,
                     std::span<std::uint8_t> output) override {
    std::lock_guard lock(mutex_);  // one request on the pipes at a time
    switch (code) {
      case sensor::IOCTL_SENSOR_WRITE_PIPE: {
        const auto sent = usb_->WritePipe(sensor::kSensorBulkOutEndpoint, input, kTransferTimeoutMs);
        // A transfer that reports success but moved fewer bytes than given is turned into a
        // failure, so a cut packet does not pass as sent. The count is still returned.
        return {sent.ok() && sent.bytes != input.size() ? platform::kStatusUnsuccessful : sent.status, sent.bytes};
      }
      case sensor::IOCTL_SENSOR_READ_PIPE: {
        if (output.empty()) return {platform::kStatusInvalidParameter, 0};
        const auto read = usb_->ReadPipe(sensor::kSensorBulkInEndpoint, output, kTransferTimeoutMs);
        // A short read keeps its success status, so the caller has to compare the count with what
        // it asked for.
        return {read.status, read.bytes};
      }
      case sensor::IOCTL_SENSOR_GET_DEVICE_IDS: {
        // Checked before the copy below, which writes the whole structure into the caller's
        // buffer.
        if (output.size() < sizeof(sensor::SensorDeviceIds)) return {platform::kStatusBufferTooSmall, 0};
        const auto descriptor = usb_->Descriptor();
        const sensor::SensorDeviceIds ids{descriptor.id_vendor, descriptor.id_product, descriptor.bcd_device};
        std::memcpy(output.data(), &ids, sizeof ids);
        return {platform::kStatusSuccess, sizeof ids};
      }
      default:
        return {platform::kStatusInvalidDeviceRequest, 0};
    }
  }

 private:
  const std::shared_ptr<platform::usb::UsbDevice> usb_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<platform::devices::DeviceObject> RawPipeDriver::AddDevice(
    std::shared_ptr<platform::usb::UsbDevice> device, platform::devices::InterfaceRegistrar& interfaces) {
  interfaces.Register(sensor::GUID_DEVINTERFACE_SENSOR_KMDF);
  return std::make_unique<RawPipeDevice>(std::move(device));
}

}  // namespace torven::sim::tools
