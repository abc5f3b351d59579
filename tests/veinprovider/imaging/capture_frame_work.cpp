/*
 * Runs one frame through the capture steps in order, keeping LED powers, edges and stability state
 * in the CaptureRun between calls, so frames must be fed in sequence.
 */
#include "tests/veinprovider/imaging/capture_frame_work.h"

namespace torven::imaging::testing {

std::unique_ptr<CaptureRun> CaptureRun::Create() {
  auto run = std::make_unique<CaptureRun>();
  run->workspace = ExtractionWorkspace::Create();
  run->pattern_state = PatternStabilityState::Create();
  return run->workspace && run->pattern_state ? std::move(run) : nullptr;
}

int CaptureRun::Frame(std::span<const std::uint8_t> image) {
  PresenceResult presence;
  if (CheckFingerPresence(image, kImageWidth, kImageHeight, left_power, right_power, presence) != 1) return 0;
  // The result packs two means as left * 256 + right, taken apart again below.
  const int means = AdjustLedPowers(image, kImageWidth, kImageHeight, left_power, right_power);
  int height = 0;
  if (ExtractVeinPattern(image, kImageWidth, kImageHeight, pattern, pattern_width, height, *workspace) != 0) return -1;
  if (CopyEdgeArrays(*workspace, kImageWidth, upper, lower, {}, {}) != 0) return -1;
  int score = 0;
  std::int64_t distance = 0;
  std::array<std::int64_t, 2> changes{};
  // All three tests run before their results are combined, so each one's state advances even when
  // another reports an unsteady finger.
  const int pattern_steady = CheckPatternStability(pattern, pattern_width, height, 2800, 3, *pattern_state, score);
  const int edges_steady = CheckEdgeStability(upper, lower, kImageWidth, 100, 32, 3, edge_state, distance);
  const int brightness_steady =
      CheckStability(means / 256, means % 256, previous_left, previous_right, brightness_counter, 1, changes);
  // Stored only after the check, which would otherwise compare this frame with itself.
  previous_left = means / 256;
  previous_right = means % 256;
  return pattern_steady == 1 && edges_steady == 1 && brightness_steady == 1 ? 1 : 0;
}

}  // namespace torven::imaging::testing
