/*
 * Imitates the sensor driver for code that may call it from another thread. Each driver call takes
 * the mutex, logs itself and gets its result through Next from the queue of its step; an empty
 * queue means success. Frames are drawn by an exchangeable picture function, and the test reads
 * the log, the parameter blocks and the open count as copies under the same mutex.
 */
#include "tests/veinprovider/provider/scripted_sensor.h"

#include <algorithm>
#include <memory>

#include "sim/finger/finger_model.h"
#include "tests/veinprovider/imaging/simulated_capture.h"

namespace torven::veinprovider::testing {
namespace {

constexpr int kSensorOk = 1;

std::string Numbers(std::initializer_list<int> values) {
  std::string text;
  // The comma goes in front of each value but the first, so 1, 0 and 5 give "1,0,5".
  for (const int value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
  return text;
}

}  // namespace

// Starts with an empty window, so picture_ can be called before a test has chosen a picture.
ScriptedSensor::ScriptedSensor() {
  Show([](CaptureParameters parameters, FrameImage image) {
    sim::RenderEmptyWindow(0, {parameters[0], parameters[1], parameters[2], parameters[3]}, image);
  });
}

ScriptedSensor::~ScriptedSensor() = default;

void ScriptedSensor::Answer(SensorStep step, std::initializer_list<int> results) {
  const std::lock_guard lock(mutex_);
  auto& queue = results_[static_cast<std::size_t>(step)];
  // Results are added behind those still waiting, so repeated calls extend the script of a step.
  queue.insert(queue.end(), results);
}

void ScriptedSensor::Show(Picture picture) {
  const std::lock_guard lock(mutex_);
  picture_ = std::move(picture);
}

std::vector<std::string> ScriptedSensor::Log() const {
  const std::lock_guard lock(mutex_);
  return log_;
}

std::vector<ScriptedSensor::Block> ScriptedSensor::Blocks() const {
  const std::lock_guard lock(mutex_);
  return blocks_;
}

int ScriptedSensor::OpenNow() const {
  const std::lock_guard lock(mutex_);
  return open_now_;
}

// The caller has to hold mutex_, as this touches the log and the queues without locking. The entry
// is logged before the result is known, so failed calls are in the log as well.
int ScriptedSensor::Next(SensorStep step, std::string entry) {
  log_.push_back(std::move(entry));
  auto& queue = results_[static_cast<std::size_t>(step)];
  if (queue.empty()) return kSensorOk;
  const int result = queue.front();
  queue.pop_front();
  return result;
}

int ScriptedSensor::OpenById(const char* instance_id, SensorDevice*& device) {
  const std::lock_guard lock(mutex_);
  const int result = Next(SensorStep::kOpen, std::string("open ") + instance_id);
  // A scripted failure leaves the caller's device pointer and the open count as they were.
  if (result == kSensorOk) {
    device = Device();
    ++open_now_;
  }
  return result;
}

int ScriptedSensor::Close(SensorDevice* device) {
  const std::lock_guard lock(mutex_);
  // The count drops even if the script then reports a failed close; a pointer that is not this
  // sensor's device leaves it alone.
  if (device == Device()) --open_now_;
  return Next(SensorStep::kClose, "close");
}

int ScriptedSensor::CaptureFrame(SensorDevice*, CaptureParameters parameters, FrameImage image) {
  const std::lock_guard lock(mutex_);
  // The whole parameter block is kept even for a frame that fails, while the log line shows only
  // its first four values.
  blocks_.emplace_back();
  std::copy(parameters.begin(), parameters.end(), blocks_.back().begin());
  const int result = Next(SensorStep::kFrame, "frame " + Numbers({parameters[0], parameters[1], parameters[2],
                                                                  parameters[3]}));
  // The picture runs with the mutex held, so it must not call back into the sensor. On a failed
  // frame the image is left unwritten.
  if (result == kSensorOk) picture_(parameters, image);
  return result;
}

int ScriptedSensor::ControlBuzzer(SensorDevice*, std::uint8_t mode, std::uint8_t parameter1,
                                  std::uint8_t parameter2) {
  const std::lock_guard lock(mutex_);
  return Next(SensorStep::kBuzzer, "buzzer " + Numbers({mode, parameter1, parameter2}));
}

int ScriptedSensor::ControlPilotLed(SensorDevice*, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                                    std::uint8_t parameter2) {
  const std::lock_guard lock(mutex_);
  return Next(SensorStep::kLed, "led " + Numbers({mask, mode, parameter1, parameter2}));
}

ScriptedSensor::Picture SteadyFinger(std::uint64_t finger_seed) {
  constexpr int kFingerPower = 40;
  // The finger is rendered once and shared by all copies of the returned function, so the frames
  // are identical and do not follow the capture parameters. The shared pointer keeps the image
  // alive after this function returns.
  auto picture = std::make_shared<std::vector<std::uint8_t>>(imaging::kImageBytes);
  sim::FingerModel(finger_seed).Render(0, 0, imaging::testing::AdjustedLeds(kFingerPower, kFingerPower), *picture);
  return [picture](CaptureParameters, FrameImage image) { std::copy(picture->begin(), picture->end(), image.begin()); };
}

}  // namespace torven::veinprovider::testing
