// Fuzz target of NtvCap's I/O controls: whatever control code (of the
// driver's function range), input bytes and output length a program sends
// to the simulated sensor's device, the driver must complete the request
// (or keep it pending until it is cancelled) without reading or writing past
// a buffer, and hand back no more than the output holds.
//
// Input: 1 byte choosing the function number (0 to 15), 2 bytes of output
// length (little-endian, capped a little above one frame), then the input
// bytes of the request.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "drivers/ntvcap/ntvcap_driver.h"
#include "platform/clock.h"
#include "platform/device_manager.h"
#include "platform/driver_wdm.h"
#include "platform/event.h"
#include "sensor/sensor_device_interface.h"
#include "sensor/sensor_identity.h"
#include "sim/k7/k7_firmware.h"

namespace {

using namespace torven;

constexpr std::size_t kLargestOutput = sensor::kFrameSize + 16;

// A fresh machine root for the simulated sensor's state, removed at the end.
struct ScratchRoot {
  std::string path;
  ScratchRoot() {
    char root[] = "/tmp/ntvcap-fuzz-XXXXXX";
    if (mkdtemp(root) == nullptr || setenv("TORVEN_ROOT", root, 1) != 0) std::abort();
    path = root;
  }
  ~ScratchRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

struct Machine {
  ScratchRoot root;           // declared first: removed last
  platform::FakeClock clock;  // transfer time-outs pass at once
  std::shared_ptr<sim::K7Firmware> sensor;
  platform::devices::DeviceManager manager;
  std::unique_ptr<platform::devices::DeviceHandle> handle;

  Machine() {
    sim::K7Config config;
    sensor = std::make_shared<sim::K7Firmware>(config);
    if (!platform::wdm::BindWdmDriver(manager, sensor::SensorVendorId, sensor::SensorProductId,
                                      drivers::ntvcap::DriverEntry, "NtvCap")
             .ok() ||
        !manager.Plug(sensor).ok()) {
      std::abort();
    }
    auto opened = manager.Open(manager.ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_WDM).at(0));
    if (!opened) std::abort();
    handle = std::move(*opened);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Machine machine;
  if (size < 3) return 0;
  const std::uint32_t code = sensor::SensorControlCode(data[0] & 0x0F);
  const std::size_t output_size = std::min<std::size_t>(data[1] | data[2] << 8, kLargestOutput);
  // Input and output are heap blocks of exactly their sizes: an access past
  // either is caught.
  const std::vector<std::uint8_t> input(data + 3, data + size);
  std::vector<std::uint8_t> output(output_size);

  platform::devices::Overlapped overlapped;
  auto event = platform::Event::Create(platform::EventReset::kManual, false);
  if (!event) std::abort();
  overlapped.event = std::move(*event);
  platform::devices::IoResult result = machine.handle->IoControl(code, input, output, overlapped);
  if (result.status == platform::kStatusPending) {
    // Only a wait for the device's removal stays pending; it ends cancelled.
    if (code != sensor::IOCTL_SENSOR_WAIT_EVENT || !machine.handle->CancelIo(&overlapped)) std::abort();
    result = machine.handle->OverlappedResult(overlapped, true);
    if (result.status != platform::kStatusCancelled) std::abort();
  }
  if (result.information > output_size) std::abort();
  if (!platform::NtSuccess(result.status) && result.information != 0) std::abort();
  return 0;
}
