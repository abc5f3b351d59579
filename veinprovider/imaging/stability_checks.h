// The capture loop's three stability tests. Each keeps its own state for
// one capture run (zeroed at the start, carried from frame to frame) and
// reports 1 once its measure has stayed steady for the needed number of
// consecutive frames: brightness (the LED windows' means), finger edges
// (the border rows at one column) and vein pattern (the mismatch between
// consecutive patterns' central cuts).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "veinprovider/imaging/image_classes.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/wiped_array.h"

namespace torven::imaging {

// Brightness: the change of the first value pair (current a against previous
// c) in per cent, |c - a| x 100 / c (not divided when c is 0), and likewise
// of b against d, go to `changes`. A change above 15 restarts `counter`;
// otherwise the counter grows and the result is 1 when it reaches `needed`,
// which starts it again. Returns 0 or 1.
int CheckStability(int a, int b, int c, int d, int& counter, int needed, std::array<std::int64_t, 2>& changes);

struct EdgeStabilityState {
  int counter = 0;
  bool started = false;
  std::array<std::int32_t, kImageWidth> upper{};
  std::array<std::int32_t, kImageWidth> lower{};
};

// Edges: the squared movement of both borders at `column` since the last
// frame goes to `distance`; below `threshold` the counter grows and the
// result is 1 once it is at least `needed`. The first call only records.
// The edges (width 1..244 entries each) are kept for the next frame.
// Returns 0 or 1, or -1 (state untouched) for bad arguments.
int CheckEdgeStability(std::span<const std::int32_t> upper, std::span<const std::int32_t> lower, int width,
                       int column, int threshold, int needed, EdgeStabilityState& state, std::int64_t& distance);

class PatternStabilityState {
 public:
  // A fresh state, or nullptr when memory runs out. Holds the previous
  // frame's 64 x 32 cut and a pattern-sized image for cutting, so a frame
  // needs no allocation.
  static std::unique_ptr<PatternStabilityState> Create();

  int counter = 0;
  bool started = false;
  WipedArray<kCropBytes> previous;

 private:
  friend int CheckPatternStability(std::span<const std::uint8_t>, int, int, int, int, PatternStabilityState&, int&);
  explicit PatternStabilityState(std::unique_ptr<OperationalImage> image) : image_(std::move(image)) {}
  std::unique_ptr<OperationalImage> image_;
};

// Pattern: the central 64 x 32 cut of a width x 32 pattern (width 1..128)
// is compared with the previous frame's cut at offset (0, 0); the score goes
// to `score`, and below `threshold` the counter grows and the result is 1
// once it is at least `needed`. The first call only records. Returns 0 or 1,
// or -1 (state untouched) for bad arguments.
int CheckPatternStability(std::span<const std::uint8_t> pattern, int width, int height, int threshold, int needed,
                          PatternStabilityState& state, int& score);

}  // namespace torven::imaging
