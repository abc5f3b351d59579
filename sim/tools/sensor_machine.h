// trvsim's machine: a device manager with a sensor driver module loaded
// (NtvCap64 over the driver framework stand-in, or NtvCap over the WDM
// stand-in) and one simulated K-7 plugged into it, installed as the
// process's system device manager while it lives, so the sensor interface
// library finds the sensor as a program on the machine would.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/device_manager.h"
#include "sim/k7/k7_firmware.h"

namespace torven::sim::tools {

// Which stand-in a driver module's DriverEntry is written for.
enum class DriverModel {
  kFramework,  // NtvCap64.dll
  kWdm,        // NtvCap.dll
};

class SensorMachine {
 public:
  // Loads the driver module `driver` (a path, or a name in the machine's
  // modules folder) as a driver of `model`, plugs a sensor configured by
  // `sensor` and tells what it did on `out`. Nothing, the failing step told
  // on `err`, when it fails.
  static std::optional<SensorMachine> Start(const K7Config& sensor, const std::string& driver, std::ostream& out,
                                            std::ostream& err, DriverModel model = DriverModel::kFramework);

  SensorMachine(SensorMachine&& other) noexcept;
  SensorMachine& operator=(SensorMachine&&) = delete;
  ~SensorMachine();

  platform::devices::DeviceManager& Manager() { return *manager_; }
  K7Firmware& Firmware() { return *firmware_; }
  std::uint32_t InstanceId() const { return instance_id_; }

 private:
  SensorMachine(std::shared_ptr<platform::devices::DeviceManager> manager, std::shared_ptr<K7Firmware> firmware,
                std::uint32_t instance_id);

  std::shared_ptr<platform::devices::DeviceManager> manager_;
  std::shared_ptr<K7Firmware> firmware_;
  std::uint32_t instance_id_;
};

// A simulated K-7 of serial number `serial_number` whose firmware holds the
// keys of `keys_file` (firmware_keys.h), plugged behind NtvCap64.dll (or,
// for kWdm, NtvCap.dll) for a program that has no other sensor; nothing,
// the reason told on `err`, when the file does not hold the keys or the
// machine does not start.
std::optional<SensorMachine> StartKeyedSensor(const std::string& keys_file, std::uint32_t serial_number,
                                              std::ostream& out, std::ostream& err,
                                              DriverModel model = DriverModel::kFramework);

}  // namespace torven::sim::tools
