// The WDM-side library's test machine: the sensor machine of the driver
// tests with the NtvCap driver core, installed as the process's system
// device manager, with the library's record table and key table fresh for
// each test.
#pragma once

#include <cstdint>
#include <string>

#include "tests/drivers/support/sensor_machine.h"
#include "veinprovider/sensor_interface_wdm/sensor_interface_wdm.h"
#include "veinprovider/sensor_interface_wdm/sensor_record.h"

namespace torven::testing {

class SensorWdmTest : public SensorMachineTest {
 protected:
  SensorWdmTest();
  ~SensorWdmTest() override;

  // A sensor with the installed keys, this serial number and bcdDevice.
  static sim::K7Config SensorConfig(std::uint32_t serial = 0x4B370001, std::uint16_t bcd_device = 0x0003);
  // Plugs a sensor as the machine does, then forgets the packets the driver
  // sent it while powering it up.
  PluggedSensor Plug(const sim::K7Config& config = SensorConfig());
  // The "%08x" instance id text of a plugged sensor.
  static std::string IdOf(const PluggedSensor& sensor);
  // Opens a plugged sensor by its id; fails the test when it does not open.
  veinprovider::SensorDevice* OpenSensor(const PluggedSensor& sensor);
  // Sets "RECOVERY_NUM".
  void SetRecoveryCount(std::uint32_t count);
};

}  // namespace torven::testing
