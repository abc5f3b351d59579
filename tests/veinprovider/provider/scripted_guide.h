// A capture guide that plays a script: the image pairs its captures hand
// out (simulated fingers), the answers of its prompts, and a log of every
// capture, prompt and signal in order.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "veinprovider/provider/capture_guide.h"

namespace torven::veinprovider::testing {

// The image pair of one placement of simulated finger `finger_seed`.
std::vector<std::uint8_t> SimulatedPair(std::uint64_t finger_seed, std::uint32_t placement);

class ScriptedGuide final : public CaptureGuide {
 public:
  // Each capture takes the next pair, or the next code when `codes` has
  // one first; prompts answer from `prompt_answers` (0 once it is empty).
  std::deque<std::vector<std::uint8_t>> pairs;
  std::deque<BioAPI_RETURN> capture_codes;
  std::deque<BioAPI_RETURN> prompt_answers;
  std::vector<std::string> log;
  int captures = 0;

  BioAPI_RETURN Capture(BioAPI_BIR_PURPOSE purpose, std::int32_t timeout, std::span<std::uint8_t> pair) override;
  BioAPI_RETURN ShowEnrollPrompt(EnrollPrompt prompt) override;
  void SignalBuzzer(int value1, int value2) override;
  void SetPilotLeds(int mask, int mode) override;
};

}  // namespace torven::veinprovider::testing
