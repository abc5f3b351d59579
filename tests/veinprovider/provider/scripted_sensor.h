// A sensor that plays a script in place of the sensor library while it
// lives: the results its commands answer with, the picture each frame
// shows, and a log of every command it was given, in order ("open
// 4b370001", "frame 1,1,1,0", "led 1,0,75,75", "buzzer 2,0,1", "close").
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "veinprovider/provider/sensor_port.h"

namespace torven::veinprovider::testing {

enum class SensorStep { kOpen, kClose, kFrame, kBuzzer, kLed };

class ScriptedSensor final : public SensorPort {
 public:
  // What a delivered frame shows, given its parameter block.
  using Picture = std::function<void(CaptureParameters, FrameImage)>;
  using Block = std::array<std::uint8_t, kCaptureParameterBytes>;

  // Stands in for the sensor from here on (until it goes); frames show the
  // empty window.
  ScriptedSensor();
  ~ScriptedSensor() override;

  // The next commands of `step` answer `results` in order; 1 once they are used up.
  void Answer(SensorStep step, std::initializer_list<int> results);
  void Show(Picture picture);

  std::vector<std::string> Log() const;
  // The parameter blocks of every frame asked for.
  std::vector<Block> Blocks() const;
  // Sensors opened and not closed yet.
  int OpenNow() const;

  int OpenById(const char* instance_id, SensorDevice*& device) override;
  int Close(SensorDevice* device) override;
  int CaptureFrame(SensorDevice* device, CaptureParameters parameters, FrameImage image) override;
  int ControlBuzzer(SensorDevice* device, std::uint8_t mode, std::uint8_t parameter1,
                    std::uint8_t parameter2) override;
  int ControlPilotLed(SensorDevice* device, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                      std::uint8_t parameter2) override;

 private:
  int Next(SensorStep step, std::string entry);
  // The handle it gives out: its own address, never looked into (the
  // library's record type stays opaque to the provider).
  SensorDevice* Device() { return reinterpret_cast<SensorDevice*>(this); }

  mutable std::mutex mutex_;
  std::array<std::deque<int>, 5> results_;
  Picture picture_;
  std::vector<std::string> log_;
  std::vector<Block> blocks_;
  int open_now_ = 0;
  SensorPortOverride in_place_{*this};
};

// A finger lying still on the sensor: every frame shows the same picture of
// simulated finger `finger_seed`, whatever the LED powers.
ScriptedSensor::Picture SteadyFinger(std::uint64_t finger_seed);

}  // namespace torven::veinprovider::testing
