/*
 * Builds a running machine in a fixed order: load the driver module for the sensor's ids, plug the
 * simulated sensor in, then install the manager as the process's system manager. The object's life
 * marks how long that manager stays installed. The keyed variant reads the keys first and picks
 * the module that fits the driver model.
 */
#include "sim/tools/sensor_machine.h"

#include <cstdio>

#include "platform/driver_framework.h"
#include "platform/driver_wdm.h"
#include "platform/machine_root.h"
#include "platform/tools/tool_messages.h"
#include "sensor/sensor_identity.h"
#include "sim/tools/firmware_keys.h"

namespace torven::sim::tools {

std::optional<SensorMachine> SensorMachine::Start(const K7Config& sensor, const std::string& driver,
                                                  std::ostream& out, std::ostream& err, DriverModel model) {
  auto manager = std::make_shared<platform::devices::DeviceManager>();
  const platform::Status loaded =
      model == DriverModel::kWdm
          ? platform::wdm::LoadWdmDriver(*manager, driver, sensor::SensorVendorId, sensor::SensorProductId)
          : platform::wdf::LoadFrameworkDriver(*manager, driver, sensor::SensorVendorId, sensor::SensorProductId);
  if (!loaded) {
    err << "trvsim: cannot load the driver " << driver << ": " << platform::tools::DescribeError(loaded.error())
        << " (a bare name is looked up in " << platform::ModulesFolder().string() << ")\n";
    return std::nullopt;
  }
  out << "loaded the driver " << driver << " for the sensor's ids " << sensor::SensorHardwareId << '\n';
  auto firmware = std::make_shared<K7Firmware>(sensor);
  // The firmware is shared between the manager and this object, so a caller can still inspect the
  // sensor's side through Firmware() while the driver talks to it.
  const auto plugged = manager->Plug(firmware);
  if (!plugged) {
    err << "trvsim: cannot plug the sensor in\n";
    return std::nullopt;
  }
  char instance[16];
  std::snprintf(instance, sizeof instance, "%08x", *plugged);
  out << "plugged a simulated K-7, instance " << instance << '\n';
  return SensorMachine(std::move(manager), std::move(firmware), *plugged);
}

SensorMachine::SensorMachine(std::shared_ptr<platform::devices::DeviceManager> manager,
                             std::shared_ptr<K7Firmware> firmware, std::uint32_t instance_id)
    : manager_(std::move(manager)), firmware_(std::move(firmware)), instance_id_(instance_id) {
  platform::devices::SetSystemDeviceManager(manager_);
}

// Moving leaves the other object's manager_ null. Start needs this: its temporary is moved into
// the returned optional and then destroyed, which must not uninstall the manager.
SensorMachine::SensorMachine(SensorMachine&& other) noexcept
    : manager_(std::move(other.manager_)), firmware_(std::move(other.firmware_)), instance_id_(other.instance_id_) {}

SensorMachine::~SensorMachine() {
  // Skips a moved-from object, and leaves alone a different manager that has been installed in the
  // meantime.
  if (manager_ && platform::devices::SystemDeviceManager() == manager_) {
    platform::devices::SetSystemDeviceManager(nullptr);
  }
}

std::optional<SensorMachine> StartKeyedSensor(const std::string& keys_file, std::uint32_t serial_number,
                                              std::ostream& out, std::ostream& err, DriverModel model) {
  const auto keys = ReadFirmwareKeys(keys_file);
  if (!keys) {
    err << keys_file << " does not hold 16 keys of 32 hex digits\n";
    return std::nullopt;
  }
  K7Config config;
  config.serial_number = serial_number;
  // Only serial number and keys are set; the rest of the configuration keeps its defaults.
  config.keys = *keys;
  return SensorMachine::Start(config, model == DriverModel::kWdm ? "NtvCap.dll" : "NtvCap64.dll", out, err, model);
}

}  // namespace torven::sim::tools
