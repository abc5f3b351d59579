// The capture loop's image work on one frame of a placed finger, as the
// provider runs it: presence, LED adjustment, extraction, the edges handed
// back, and the three stability tests. Shared by the tests that check it
// allocates nothing and runs on several sensors at once.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "veinprovider/imaging/image_library.h"

namespace torven::imaging::testing {

struct CaptureRun {
  static std::unique_ptr<CaptureRun> Create();

  // Returns 1 when all three stability tests report a steady finger.
  int Frame(std::span<const std::uint8_t> image);

  std::unique_ptr<ExtractionWorkspace> workspace;
  std::unique_ptr<PatternStabilityState> pattern_state;
  EdgeStabilityState edge_state;
  std::vector<std::uint8_t> pattern = std::vector<std::uint8_t>(kPatternBufferBytes);
  int pattern_width = 0;
  std::array<std::int32_t, kImageWidth> upper{}, lower{};
  int left_power = 1, right_power = 1;
  int brightness_counter = 0, previous_left = 0, previous_right = 0;
};

}  // namespace torven::imaging::testing
