/*
 * Renders frames into one buffer, each at the powers the run then holds, until one is steady or
 * the limit is reached; the last stays as the first image, and a reference-light image follows.
 */
#include "tests/veinprovider/imaging/simulated_capture.h"

namespace torven::imaging::testing {

sim::LedPowers AdjustedLeds(int power_a, int power_b) {
  // The middle power is the mean, rounded down.
  return {static_cast<std::uint8_t>(power_b), static_cast<std::uint8_t>((power_a + power_b) / 2),
          static_cast<std::uint8_t>(power_a), 0};
}

SimulatedCapture::SimulatedCapture(const sim::FingerModel& finger, std::uint32_t placement) {
  for (std::uint64_t frame = 0; frame < kMaxFrames && !steady; ++frame, ++frames) {
    power_a = run->left_power;
    power_b = run->right_power;
    finger.Render(placement, frame, AdjustedLeds(power_a, power_b), first);
    steady = run->Frame(first) == 1;
  }
  finger.Render(placement, kMaxFrames, {0, 0, 0, kReferenceLedPower}, reference);
}

}  // namespace torven::imaging::testing
