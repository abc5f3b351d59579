// What the tests of both sensor interface libraries share: the sensor
// machine of the driver tests installed as the process's system device
// manager, the library's record and key tables fresh for each test, opening
// a plugged sensor by its id, and captures into an image buffer compared
// with the sensor's own images. Each library's test target compiles this
// against its own library.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tests/drivers/support/sensor_machine.h"
#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::testing {

class SensorLibraryTest : public SensorMachineTest {
 protected:
  static constexpr std::uint8_t kUntouched = 0xA7;  // image bytes before a capture

  explicit SensorLibraryTest(SensorDriver driver);
  ~SensorLibraryTest() override;

  // The "%08x" instance id text of a plugged sensor.
  static std::string IdOf(const PluggedSensor& sensor);
  // Opens a plugged sensor by its id; fails the test when it does not open.
  veinprovider::SensorDevice* OpenSensor(const PluggedSensor& sensor);

  // Captures `frames` frames with `parameters_` into `image_` (room for 1 to
  // 4 images, every byte kUntouched beforehand); the fake time it took goes
  // to `elapsed_ms_`.
  int CaptureFrames(veinprovider::SensorDevice* device, int frames);
  bool ImageUntouched() const;
  // The sensor's own images of its last capture, one after the other.
  static Bytes SensorImagesOf(const PluggedSensor& sensor);

  std::array<std::uint8_t, 16> parameters_{};
  Bytes image_;
  std::uint64_t elapsed_ms_ = 0;
};

}  // namespace torven::testing
