#include "tests/veinprovider/sensor_interface/sensor_interface_fixture.h"

#include <cstdio>

#include "veinprovider/sensor_auth/sensor_key_table.h"

namespace torven::testing {

SensorInterfaceTest::SensorInterfaceTest() {
  veinprovider::ResetSensorRecordsForTesting();
  platform::devices::SetSystemDeviceManager(manager_);
}

SensorInterfaceTest::~SensorInterfaceTest() {
  veinprovider::ResetSensorRecordsForTesting();
  veinprovider::ResetSensorKeyTableForTesting();
  platform::devices::SetSystemDeviceManager(nullptr);
}

sim::K7Config SensorInterfaceTest::SensorConfig(std::uint32_t serial) {
  sim::K7Config config = InstalledSensorConfig();
  config.serial_number = serial;
  return config;
}

std::string SensorInterfaceTest::IdOf(const PluggedSensor& sensor) {
  char id[16];
  std::snprintf(id, sizeof id, "%08x", sensor.instance_id);
  return id;
}

veinprovider::SensorDevice* SensorInterfaceTest::OpenSensor(const PluggedSensor& sensor) {
  veinprovider::SensorDevice* device = nullptr;
  EXPECT_EQ(veinprovider::SensorOpenById(&device, IdOf(sensor).c_str()), 1);
  return device;
}

int SensorInterfaceTest::FreeRecords() {
  std::vector<veinprovider::SensorDevice*> opened;
  for (;;) {
    veinprovider::SensorDevice* device = nullptr;
    const int result = veinprovider::SensorOpen(&device, veinprovider::kSensorOpenUnauthenticated, nullptr);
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
