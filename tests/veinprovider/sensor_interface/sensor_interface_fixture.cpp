/*
 * Makes sensor configurations and counts the library's free records. The count is measured by
 * opening records until the library refuses, and all of them are closed again afterwards.
 */
#include "tests/veinprovider/sensor_interface/sensor_interface_fixture.h"

#include <vector>

namespace torven::testing {

sim::K7Config SensorInterfaceTest::SensorConfig(std::uint32_t serial) {
  sim::K7Config config = InstalledSensorConfig();
  config.serial_number = serial;
  return config;
}

int SensorInterfaceTest::FreeRecords() {
  std::vector<veinprovider::SensorDevice*> opened;
  for (;;) {
    veinprovider::SensorDevice* device = nullptr;
    const int result = veinprovider::SensorOpen(&device, veinprovider::kSensorOpenUnauthenticated, nullptr);
    // Only running out of records may end the loop. Without a plugged sensor the first open fails
    // with another code, and the expectation reports it.
    if (result != 1) {
      EXPECT_EQ(result, veinprovider::kSensorResultNoRecord);
      break;
    }
    opened.push_back(device);
  }
  for (veinprovider::SensorDevice* device : opened) EXPECT_EQ(veinprovider::SensorClose(device), 1);
  return static_cast<int>(opened.size());
}

}  // namespace torven::testing
