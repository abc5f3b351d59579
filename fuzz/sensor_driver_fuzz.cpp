// Fuzz target of NtvCap64's reading of sensor replies: whatever bytes a
// device sends back to a command, and whatever output buffer the program
// gave, the driver must complete the request without reading or writing
// past a buffer, hand back no more than the output holds, and on success
// hand back exactly one well-formed SensorCommandOutput.
//
// Input: 3 bytes of output buffer size (little-endian, capped a little above
// the largest legal output), then the device's reply bytes on the wire.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "drivers/ntvcap64/ntvcap_driver.h"
#include "platform/clock.h"
#include "platform/device_manager.h"
#include "platform/driver_framework.h"
#include "sensor/sensor_codec.h"
#include "sensor/sensor_identity.h"
#include "sensor/sensor_usb_configuration.h"

namespace {

using namespace torven;
using platform::usb::FunctionAnswer;

constexpr std::size_t kLargestOutput = sensor::kSensorCommandOutputHeader + sensor::kSensorMaxReplyData;

// A sensor whose replies are whatever the fuzzer says; it answers every
// packet of the driver's own (power-up) with a plain success.
class ScriptedSensor final : public platform::usb::UsbFunction {
 public:
  platform::usb::DeviceDescriptor Descriptor() const override {
    platform::usb::DeviceDescriptor descriptor;
    descriptor.id_vendor = sensor::SensorVendorId;
    descriptor.id_product = sensor::SensorProductId;
    return descriptor;
  }
  platform::usb::ConfigurationDescriptor Configuration() const override { return sensor::SensorUsbConfiguration(); }
  std::uint32_t SerialNumber() const override { return 0x4B37F022; }
  FunctionAnswer BulkOut(std::uint8_t, std::span<const std::uint8_t> data, platform::usb::UsbPort&) override {
    std::lock_guard lock(mutex_);
    if (!scripted_) reply_ = {0x00, 0x00};
    return FunctionAnswer::Done(data.size());
  }
  FunctionAnswer BulkIn(std::uint8_t, std::span<std::uint8_t> buffer, platform::usb::UsbPort&) override {
    std::lock_guard lock(mutex_);
    if (reply_.empty()) return FunctionAnswer::NoResponse();
    const std::size_t count = std::min(buffer.size(), reply_.size());
    std::copy_n(reply_.begin(), count, buffer.begin());
    reply_.erase(reply_.begin(), reply_.begin() + static_cast<std::ptrdiff_t>(count));
    return FunctionAnswer::Done(count);
  }
  void PortReset() override {
    std::lock_guard lock(mutex_);
    reply_.clear();
  }

  void Script(std::span<const std::uint8_t> reply) {
    std::lock_guard lock(mutex_);
    scripted_ = true;
    reply_.assign(reply.begin(), reply.end());
  }

 private:
  std::mutex mutex_;
  bool scripted_ = false;
  std::deque<std::uint8_t> reply_;
};

struct Machine {
  platform::FakeClock clock;  // time-outs pass at once
  std::shared_ptr<ScriptedSensor> sensor = std::make_shared<ScriptedSensor>();
  platform::devices::DeviceManager manager;
  std::unique_ptr<platform::devices::DeviceHandle> handle;

  Machine() {
    if (!platform::wdf::BindFrameworkDriver(manager, sensor::SensorVendorId, sensor::SensorProductId,
                                            drivers::ntvcap64::DriverEntry)
             .ok() ||
        !manager.Plug(sensor).ok()) {
      std::abort();
    }
    auto opened = manager.Open(manager.ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_KMDF).at(0));
    if (!opened) std::abort();
    handle = std::move(*opened);
    std::uint32_t version = 0;  // waits for the power-up operation
    if (handle->IoControl(sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, std::span(reinterpret_cast<std::uint8_t*>(&version), 4))
            .status != platform::kStatusSuccess) {
      std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Machine machine;
  if (size < 3) return 0;
  const std::size_t output_size =
      std::min<std::size_t>(data[0] | data[1] << 8 | data[2] << 16, kLargestOutput + 16);
  machine.sensor->Script(std::span(data + 3, size - 3));

  // The output is a heap block of exactly its size: a write past it is caught.
  std::vector<std::uint8_t> block(output_size);
  const std::array<std::uint8_t, 2> packet{sensor::GET_INFO, 0};
  const platform::devices::IoResult result =
      machine.handle->IoControl(sensor::IOCTL_SENSOR_COMMAND, packet, std::span(block));
  if (result.information > output_size) std::abort();
  if (platform::NtSuccess(result.status)) {
    const auto output = sensor::ParseCommandOutput(std::span(block).first(result.information));
    if (!output || output->data.size() + sensor::kSensorCommandOutputHeader != result.information) std::abort();
  } else if (result.information != 0) {
    std::abort();
  }
  machine.sensor->Script({});
  return 0;
}
