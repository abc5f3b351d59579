/*
 * Stands in for the sensor and the screen by playing queues that a test fills beforehand. Captures
 * and prompts take their next entry from the front, and each call is written to the log first, so
 * calls that fail appear there too.
 */
#include "tests/veinprovider/provider/scripted_guide.h"

#include <algorithm>

#include "sim/finger/finger_model.h"
#include "tests/veinprovider/imaging/simulated_capture.h"

namespace torven::veinprovider::testing {

std::vector<std::uint8_t> SimulatedPair(std::uint64_t finger_seed, std::uint32_t placement) {
  const sim::FingerModel finger(finger_seed);
  const imaging::testing::SimulatedCapture capture(finger, placement);
  std::vector<std::uint8_t> pair(capture.first);
  // The reference image follows the first one directly, the layout in which Capture hands a pair
  // out.
  pair.insert(pair.end(), capture.reference.begin(), capture.reference.end());
  return pair;
}

BioAPI_RETURN ScriptedGuide::Capture(BioAPI_BIR_PURPOSE purpose, std::int32_t, std::span<std::uint8_t> pair) {
  ++captures;
  log.push_back("capture " + std::to_string(purpose));
  if (!capture_codes.empty()) {
    const BioAPI_RETURN code = capture_codes.front();
    capture_codes.pop_front();
    // A failing code leaves the pairs untouched, so the next capture still gets the pair. An OK
    // code is used up and falls through to the pair.
    if (code != BioAPI_OK) return code;
  }
  // An empty script or a pair of the wrong size fails the capture before anything is copied.
  if (pairs.empty() || pairs.front().size() != pair.size()) return 0x01000101;
  std::copy(pairs.front().begin(), pairs.front().end(), pair.begin());
  pairs.pop_front();
  return BioAPI_OK;
}

BioAPI_RETURN ScriptedGuide::ShowEnrollPrompt(EnrollPrompt prompt) {
  log.push_back("prompt " + std::to_string(static_cast<int>(prompt)));
  if (prompt_answers.empty()) return BioAPI_OK;
  const BioAPI_RETURN answer = prompt_answers.front();
  prompt_answers.pop_front();
  return answer;
}

void ScriptedGuide::SignalBuzzer(int value1, int value2) {
  log.push_back("buzzer " + std::to_string(value1) + "," + std::to_string(value2));
}

void ScriptedGuide::SetPilotLeds(int mask, int mode) {
  log.push_back("led " + std::to_string(mask) + "=" + std::to_string(mode));
}

}  // namespace torven::veinprovider::testing
