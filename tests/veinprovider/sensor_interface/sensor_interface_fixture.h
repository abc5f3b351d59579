// The sensor interface library's test machine: the sensor machine of the
// driver tests installed as the process's system device manager, with the
// library's record table and key table fresh for each test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/drivers/support/sensor_machine.h"
#include "veinprovider/sensor_interface/sensor_interface.h"
#include "veinprovider/sensor_interface/sensor_record.h"

namespace torven::testing {

class SensorInterfaceTest : public SensorMachineTest {
 protected:
  SensorInterfaceTest();
  ~SensorInterfaceTest() override;

  // A sensor config with the installed keys and this serial number.
  static sim::K7Config SensorConfig(std::uint32_t serial);
  // The "%08x" instance id text of a plugged sensor.
  static std::string IdOf(const PluggedSensor& sensor);
  // Opens a plugged sensor by its id; fails the test when it does not open.
  veinprovider::SensorDevice* OpenSensor(const PluggedSensor& sensor);
  // How many more records can be opened (mode 2) before all 64 are in use;
  // closes them again.
  int FreeRecords();
};

}  // namespace torven::testing
