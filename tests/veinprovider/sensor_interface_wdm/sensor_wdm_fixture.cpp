/*
 * Prepares sensors and the recovery setting for the WDM-side tests, on top of the shared machine
 * fixture.
 */
#include "tests/veinprovider/sensor_interface_wdm/sensor_wdm_fixture.h"

#include "platform/registry.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::testing {

sim::K7Config SensorWdmTest::SensorConfig(std::uint32_t serial, std::uint16_t bcd_device) {
  sim::K7Config config = InstalledSensorConfig();
  config.serial_number = serial;
  config.bcd_device = bcd_device;
  return config;
}

PluggedSensor SensorWdmTest::Plug(const sim::K7Config& config) {
  PluggedSensor sensor = SensorMachineTest::Plug(config);
  // Lets tests compare packet counts from zero, without the driver's power-up RESET in them.
  sensor.recorder->ForgetPackets();
  return sensor;
}

void SensorWdmTest::SetRecoveryCount(std::uint32_t count) {
  auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine,
                                             veinprovider::kRecoverySettingsKey, platform::registry::Access::kAll);
  // A failed ASSERT ends this helper only; the calling test goes on.
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(key->SetDword(veinprovider::kRecoveryCountValue, count).ok());
}

}  // namespace torven::testing
