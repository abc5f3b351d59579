// Test equipment for the sensor roads: a fresh machine root with the
// installer's protected settings, a FakeClock, a device manager with a
// sensor driver core (NtvCap64 over the framework stand-in, or NtvCap over
// the WDM stand-in) bound to the sensor's ids, simulated K-7 sensors (each
// behind a RecordingFunction) plugged into it, and the driver's trace lines
// collected.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device_manager.h"
#include "sim/k7/k7_firmware.h"
#include "tests/drivers/support/recording_function.h"
#include "tests/sim/support/simulated_sensor.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

struct PluggedSensor {
  std::shared_ptr<sim::K7Firmware> firmware;
  std::shared_ptr<RecordingFunction> recorder;
  std::uint32_t instance_id = 0;
};

// Collects the driver trace lines while it lives.
class TraceLines {
 public:
  TraceLines();
  ~TraceLines();
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;

  std::vector<std::string> Lines() const;
  bool Contains(const std::string& line) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Which driver core the machine binds.
enum class SensorDriver { kNtvCap64, kNtvCap };

class SensorMachineTest : public MachineRootTest {
 protected:
  explicit SensorMachineTest(SensorDriver driver = SensorDriver::kNtvCap64);
  ~SensorMachineTest() override;

  // Plugs a simulated sensor (default: the installed keys, key number 9)
  // and, when it has an interface, waits until the driver's power-up
  // operation has run.
  PluggedSensor Plug(const sim::K7Config& config = InstalledSensorConfig(), bool remote_wake = false);
  // The interface path of a plugged sensor (the driver's interface class).
  std::string PathOf(const PluggedSensor& sensor) const;
  // Opens a plugged sensor's interface.
  std::unique_ptr<platform::devices::DeviceHandle> Open(const PluggedSensor& sensor);

  const SensorDriver driver_;
  TraceLines traces_;
  platform::FakeClock clock_;
  std::shared_ptr<platform::devices::DeviceManager> manager_ = std::make_shared<platform::devices::DeviceManager>();
};

}  // namespace torven::testing
