#include "tests/veinprovider/sensor_library_fixture.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "veinprovider/sensor_auth/sensor_key_table.h"
#include "veinprovider/sensor_common/sensor_record_table.h"

namespace torven::testing {

SensorLibraryTest::SensorLibraryTest(SensorDriver driver) : SensorMachineTest(driver) {
  veinprovider::ResetSensorRecordsForTesting();
  platform::devices::SetSystemDeviceManager(manager_);
}

SensorLibraryTest::~SensorLibraryTest() {
  veinprovider::ResetSensorRecordsForTesting();
  veinprovider::ResetSensorKeyTableForTesting();
  platform::devices::SetSystemDeviceManager(nullptr);
}

std::string SensorLibraryTest::IdOf(const PluggedSensor& sensor) {
  char id[16];
  std::snprintf(id, sizeof id, "%08x", sensor.instance_id);
  return id;
}

veinprovider::SensorDevice* SensorLibraryTest::OpenSensor(const PluggedSensor& sensor) {
  veinprovider::SensorDevice* device = nullptr;
  EXPECT_EQ(veinprovider::SensorOpenById(&device, IdOf(sensor).c_str()), 1);
  return device;
}

int SensorLibraryTest::CaptureFrames(veinprovider::SensorDevice* device, int frames) {
  image_.assign(sensor::kImageSize * static_cast<std::size_t>(std::clamp(frames, 1, 4)), kUntouched);
  const std::uint64_t start = platform::clock::MonotonicMs();
  const int result = veinprovider::SensorCaptureFrames(device, frames, parameters_.data(), image_.data());
  elapsed_ms_ = platform::clock::MonotonicMs() - start;
  return result;
}

bool SensorLibraryTest::ImageUntouched() const {
  return std::ranges::all_of(image_, [](std::uint8_t b) { return b == kUntouched; });
}

Bytes SensorLibraryTest::SensorImagesOf(const PluggedSensor& sensor) {
  Bytes images;
  for (const auto& image : sensor.firmware->LastSourceImages()) images.insert(images.end(), image.begin(), image.end());
  return images;
}

}  // namespace torven::testing
