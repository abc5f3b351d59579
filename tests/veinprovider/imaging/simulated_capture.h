// One capture of a simulated finger as the capture loop takes it: adjusted
// frames until the finger is present and steady, then one frame in the
// reference light. Shared by the tests that check captures of the
// simulator's fingers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/finger/finger_model.h"
#include "tests/veinprovider/imaging/capture_frame_work.h"

namespace torven::imaging::testing {

inline constexpr int kReferenceLedPower = 32;
inline constexpr int kMaxFrames = 60;

// The LED power bytes of a frame taken at the loop's two powers.
sim::LedPowers AdjustedLeds(int power_a, int power_b);

struct SimulatedCapture {
  SimulatedCapture(const sim::FingerModel& finger, std::uint32_t placement);

  std::unique_ptr<CaptureRun> run = CaptureRun::Create();
  std::vector<std::uint8_t> first = std::vector<std::uint8_t>(kImageBytes);
  std::vector<std::uint8_t> reference = std::vector<std::uint8_t>(kImageBytes);
  int frames = 0;
  int power_a = 0, power_b = 0;  // the powers the first image was taken at
  bool steady = false;
};

}  // namespace torven::imaging::testing
