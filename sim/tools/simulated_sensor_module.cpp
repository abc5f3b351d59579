// SimulatedSensor.dll: the machine's simulated K-7 for a process that has no
// device manager of its own. The device manager loads it from the modules
// folder when the machine setting names a sensor; it plugs the keyed sensor
// on the named road and keeps it for the process's life.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "platform/registry.h"
#include "platform/simulated_sensor_setting.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "sim/tools/sensor_machine.h"

namespace {

namespace devices = torven::platform::devices;
namespace registry = torven::platform::registry;
using torven::sim::tools::DriverModel;

struct Setting {
  std::string keys_file;
  DriverModel road = DriverModel::kFramework;
  std::uint32_t serial_number = 0;
};

std::optional<Setting> ReadSetting(std::ostream& err) {
  auto key = registry::Key::Open(registry::Hive::kLocalMachine, devices::kSimulatedSensorKey, registry::Access::kRead);
  if (!key) return std::nullopt;
  auto keys_file = key->GetString(devices::kSimulatedSensorKeysValue);
  auto road = key->GetString(devices::kSimulatedSensorRoadValue);
  Setting setting;
  if (!keys_file || !road || !key->GetDword(devices::kSimulatedSensorSerialValue, &setting.serial_number).ok()) {
    err << "the simulated sensor's setting lacks its firmware keys, road or serial number\n";
    return std::nullopt;
  }
  if (*road == u"wdm") {
    setting.road = DriverModel::kWdm;
  } else if (*road != u"framework") {
    err << "the simulated sensor's road is neither framework nor wdm\n";
    return std::nullopt;
  }
  auto path = torven::platform::text::Utf16ToUtf8(*keys_file);
  if (!path) return std::nullopt;
  setting.keys_file = *path;
  return setting;
}

// The keys file, opened once: it must be as safe as the setting, a plain
// file (no link) that only its owner, root or this process's user, may
// change. What is checked is what is read, so nothing can swap the file
// between the two.
torven::platform::UniqueFd OpenSafeKeysFile(const std::string& path) {
  torven::platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  if (info.st_uid != 0 && info.st_uid != geteuid()) return {};
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return {};
  return file;
}

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

std::unique_ptr<torven::sim::tools::SensorMachine>& Sensor() {
  static std::unique_ptr<torven::sim::tools::SensorMachine> sensor;
  return sensor;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int TrvPlugSimulatedSensor() {
  if (Sensor()) return 1;
  const auto setting = ReadSetting(std::cerr);
  if (!setting) return 0;
  const torven::platform::UniqueFd keys = OpenSafeKeysFile(setting->keys_file);
  if (keys.get() < 0) {
    std::cerr << setting->keys_file << " is not a plain file that only its owner may change\n";
    return 0;
  }
  NullBuffer quiet;
  std::ostream out(&quiet);
  // Read through the open file, not its name again.
  const std::string opened = "/proc/self/fd/" + std::to_string(keys.get());
  auto sensor =
      torven::sim::tools::StartKeyedSensor(opened, setting->serial_number, out, std::cerr, setting->road);
  if (!sensor) return 0;
  Sensor() = std::make_unique<torven::sim::tools::SensorMachine>(std::move(*sensor));
  return 1;
}
