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
#include <vector>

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
  // The texts SensorEnumDevices listed into `buffer`, read through the
  // `count` pointers it stored (each must point into the buffer).
  static std::vector<std::string> ListedIds(const std::vector<char>& buffer, std::uint32_t count);
  // Opens a plugged sensor by its id; fails the test when it does not open.
  veinprovider::SensorDevice* OpenSensor(const PluggedSensor& sensor);

  // Control requests 2 and 1: 8 bytes written at `address` (their check
  // value verified by the sensor) land in the sensor's memory and read back;
  // an address off the 8-byte grid or beyond 0xFFF8 gives 31, a missing
  // buffer 26.
  static void ExpectMemoryRequestsWork(veinprovider::SensorDevice* device, const PluggedSensor& sensor,
                                       std::uint32_t address);
  // Control requests 17 and 16: a 32-bit register written and read back; a
  // missing out value gives 26.
  static void ExpectRegister32RequestsWork(veinprovider::SensorDevice* device);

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
