// The WDM-side library's test machine: the shared sensor library fixture
// over the NtvCap driver core.
#pragma once

#include <cstdint>

#include "tests/veinprovider/sensor_library_fixture.h"
#include "veinprovider/sensor_interface_wdm/sensor_interface_wdm.h"
#include "veinprovider/sensor_interface_wdm/sensor_record.h"

namespace torven::testing {

class SensorWdmTest : public SensorLibraryTest {
 protected:
  SensorWdmTest() : SensorLibraryTest(SensorDriver::kNtvCap) {}

  // A sensor with the installed keys, this serial number and bcdDevice.
  static sim::K7Config SensorConfig(std::uint32_t serial = 0x4B370001, std::uint16_t bcd_device = 0x0003);
  // Plugs a sensor as the machine does, then forgets the packets the driver
  // sent it while powering it up.
  PluggedSensor Plug(const sim::K7Config& config = SensorConfig());
  // Sets "RECOVERY_NUM".
  void SetRecoveryCount(std::uint32_t count);
};

}  // namespace torven::testing
