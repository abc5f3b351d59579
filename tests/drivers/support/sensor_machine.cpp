/*
 * Builds the bench on which a sensor suite runs. The constructor allows machine writes, installs
 * the protected settings and binds the chosen driver to the sensor's ids. Plug then wraps a
 * simulated sensor in a recorder and attaches it, and Open reaches it through the path that PathOf
 * builds. The driver chosen at construction also selects the interface class, so binding and path
 * agree.
 */
#include "tests/drivers/support/sensor_machine.h"

#include <algorithm>
#include <array>

#include "drivers/ntvcap/ntvcap_driver.h"
#include "drivers/ntvcap64/ntvcap_driver.h"
#include "platform/driver_framework.h"
#include "platform/driver_wdm.h"
#include "platform/driver_trace.h"
#include "platform/registry.h"
#include "setup/trvinstall/installer.h"
#include "sensor/sensor_identity.h"

namespace torven::testing {

TraceLines::TraceLines() {
  // The sink captures this object's address, so the destructor has to clear it and the class can't
  // be copied.
  platform::wdf::SetTraceSink([this](std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  });
}

TraceLines::~TraceLines() { platform::wdf::SetTraceSink(nullptr); }

std::vector<std::string> TraceLines::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool TraceLines::Contains(const std::string& line) const {
  std::lock_guard lock(mutex_);
  return std::ranges::find(lines_, line) != lines_.end();
}

namespace {

platform::Status BindDriver(platform::devices::DeviceManager& manager, SensorDriver driver) {
  if (driver == SensorDriver::kNtvCap) {
    return platform::wdm::BindWdmDriver(manager, sensor::SensorVendorId, sensor::SensorProductId,
                                        drivers::ntvcap::DriverEntry, "NtvCap");
  }
  return platform::wdf::BindFrameworkDriver(manager, sensor::SensorVendorId, sensor::SensorProductId,
                                            drivers::ntvcap64::DriverEntry);
}

}  // namespace

SensorMachineTest::SensorMachineTest(SensorDriver driver) : driver_(driver) {
  platform::registry::SetMachineWriteAllowedForTesting(true);
  // EXPECT is used because gtest's ASSERT macros can't be used in a constructor; a failure is
  // recorded and construction goes on.
  EXPECT_TRUE(platform::tools::InstallProtectedSettings().ok());
  EXPECT_TRUE(BindDriver(*manager_, driver_).ok());
}

SensorMachineTest::~SensorMachineTest() {
  // Lets go of the manager while machine writes are still allowed; only then is the override
  // withdrawn.
  manager_.reset();
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
}

PluggedSensor SensorMachineTest::Plug(const sim::K7Config& config, bool remote_wake) {
  PluggedSensor sensor;
  sensor.firmware = std::make_shared<sim::K7Firmware>(config);
  // The recorder is what gets plugged in, so the bus talks to it; the firmware pointer is kept for
  // tests that need the simulated sensor itself.
  sensor.recorder = std::make_shared<RecordingFunction>(sensor.firmware);
  if (remote_wake) sensor.recorder->ReportRemoteWake();
  const auto plugged = manager_->Plug(sensor.recorder);
  EXPECT_TRUE(plugged.ok());
  // A failed plug is recorded as a test failure and leaves instance id 0.
  sensor.instance_id = plugged.ok() ? *plugged : 0;
  // A first request waits for the driver's power-up operation: the sensor
  // is then idle, as a test expects to find it. (NtvCap lists no interface
  // for a sensor of a later bcdDevice.)
  if (driver_ == SensorDriver::kNtvCap && config.bcd_device > sensor::kWdmLastBcdDevice) return sensor;
  // The handle lives only for this block, so Plug leaves none of its own open on the sensor.
  if (auto handle = Open(sensor)) {
    std::array<std::uint8_t, 4> version{};
    EXPECT_EQ(handle->IoControl(sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, version).status, platform::kStatusSuccess);
  }
  return sensor;
}

std::string SensorMachineTest::PathOf(const PluggedSensor& sensor) const {
  const platform::Guid& interface_class =
      driver_ == SensorDriver::kNtvCap ? sensor::GUID_DEVINTERFACE_SENSOR_WDM : sensor::GUID_DEVINTERFACE_SENSOR_KMDF;
  return platform::devices::DeviceInterfacePath(sensor.firmware->Descriptor().id_vendor,
                                                 sensor.firmware->Descriptor().id_product, sensor.instance_id,
                                                 interface_class);
}

std::unique_ptr<platform::devices::DeviceHandle> SensorMachineTest::Open(const PluggedSensor& sensor) {
  auto handle = manager_->Open(PathOf(sensor));
  EXPECT_TRUE(handle.ok()) << PathOf(sensor);
  // A failed open yields null after recording the failure, so callers test the pointer before
  // using it.
  return handle.ok() ? std::move(*handle) : nullptr;
}

}  // namespace torven::testing
