#include "tests/veinprovider/sensor_interface_wdm/sensor_wdm_fixture.h"

#include <cstdio>

#include "platform/registry.h"
#include "veinprovider/sensor_auth/sensor_key_table.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::testing {

SensorWdmTest::SensorWdmTest() : SensorMachineTest(SensorDriver::kNtvCap) {
  veinprovider::ResetSensorRecordsForTesting();
  platform::devices::SetSystemDeviceManager(manager_);
}

SensorWdmTest::~SensorWdmTest() {
  veinprovider::ResetSensorRecordsForTesting();
  veinprovider::ResetSensorKeyTableForTesting();
  platform::devices::SetSystemDeviceManager(nullptr);
}

sim::K7Config SensorWdmTest::SensorConfig(std::uint32_t serial, std::uint16_t bcd_device) {
  sim::K7Config config = InstalledSensorConfig();
  config.serial_number = serial;
  config.bcd_device = bcd_device;
  return config;
}

PluggedSensor SensorWdmTest::Plug(const sim::K7Config& config) {
  PluggedSensor sensor = SensorMachineTest::Plug(config);
  sensor.recorder->ForgetPackets();
  return sensor;
}

std::string SensorWdmTest::IdOf(const PluggedSensor& sensor) {
  char id[16];
  std::snprintf(id, sizeof id, "%08x", sensor.instance_id);
  return id;
}

veinprovider::SensorDevice* SensorWdmTest::OpenSensor(const PluggedSensor& sensor) {
  veinprovider::SensorDevice* device = nullptr;
  EXPECT_EQ(veinprovider::SensorOpenById(&device, IdOf(sensor).c_str()), 1);
  return device;
}

void SensorWdmTest::SetRecoveryCount(std::uint32_t count) {
  auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine,
                                             veinprovider::kRecoverySettingsKey, platform::registry::Access::kAll);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(key->SetDword(veinprovider::kRecoveryCountValue, count).ok());
}

}  // namespace torven::testing
