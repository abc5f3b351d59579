// The sensor interface library's test machine: the shared sensor library
// fixture over the NtvCap64 driver core.
#pragma once

#include <cstdint>

#include "tests/veinprovider/sensor_library_fixture.h"
#include "veinprovider/sensor_interface/sensor_interface.h"
#include "veinprovider/sensor_interface/sensor_record.h"

namespace torven::testing {

class SensorInterfaceTest : public SensorLibraryTest {
 protected:
  SensorInterfaceTest() : SensorLibraryTest(SensorDriver::kNtvCap64) {}

  // A sensor config with the installed keys and this serial number.
  static sim::K7Config SensorConfig(std::uint32_t serial);
  // How many more records can be opened (mode 2) before all 64 are in use;
  // closes them again.
  int FreeRecords();
};

}  // namespace torven::testing
