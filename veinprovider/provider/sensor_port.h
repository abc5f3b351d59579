// SensorPort: the provider's one road to the sensor for opening, closing,
// frames, buzzer and pilot LEDs. The product always runs on the sensor
// interface library behind it; a flow test puts a scripted sensor in its
// place for as long as the test lives and reads back what it was told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::veinprovider {

// The 16 capture parameter bytes of one frame: three LED powers, the
// reference LED, twelve zero bytes.
inline constexpr std::size_t kCaptureParameterBytes = 16;
using CaptureParameters = std::span<const std::uint8_t, kCaptureParameterBytes>;
using FrameImage = std::span<std::uint8_t, imaging::kImageBytes>;

// The sensor library's result code for success.
inline constexpr int kSensorOk = 1;

// Each operation answers with the sensor library's result code (kSensorOk
// for success).
class SensorPort {
 public:
  virtual ~SensorPort() = default;
  // `device` gets the open sensor on success; it stays the port's until Close.
  virtual int OpenById(const char* instance_id, SensorDevice*& device) = 0;
  virtual int Close(SensorDevice* device) = 0;
  // One frame with `parameters` into `image`.
  virtual int CaptureFrame(SensorDevice* device, CaptureParameters parameters, FrameImage image) = 0;
  virtual int ControlBuzzer(SensorDevice* device, std::uint8_t mode, std::uint8_t parameter1,
                            std::uint8_t parameter2) = 0;
  virtual int ControlPilotLed(SensorDevice* device, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                              std::uint8_t parameter2) = 0;
};

// The port in use: the sensor interface library, unless a test has put
// another in its place.
SensorPort& Sensor();

// Puts `port` in use while it lives, then the port that was in use before
// (made before the operations that should see it start, gone after them).
class SensorPortOverride {
 public:
  explicit SensorPortOverride(SensorPort& port);
  ~SensorPortOverride();
  SensorPortOverride(const SensorPortOverride&) = delete;
  SensorPortOverride& operator=(const SensorPortOverride&) = delete;

 private:
  SensorPort* previous_;
};

}  // namespace torven::veinprovider
