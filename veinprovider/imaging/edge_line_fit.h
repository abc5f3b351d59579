// Straight-line fit of a finger border: a Hough transform over the border
// rows of columns 20..223 finds the strongest line, and walks along the 25
// digital lines around it (LineDDA) measure the longest stretch the border
// actually follows and its angle.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "veinprovider/imaging/cpu_builds.h"

namespace torven::imaging {

// The Hough accumulator: 562 distances (-281..280) by 360 whole degrees,
// counted one angle at a time: only the cells of the angle being counted
// are held, and they are back at 0 after every angle. Each cell counts in
// four lanes (a column's vote goes to lane column % 4; at most 51 votes
// each), with a spare cell at either end for the distances outside.
class HoughAccumulator {
 public:
  static constexpr int kDistances = 562;
  static constexpr int kDistanceOffset = 281;
  static constexpr int kAngles = 360;
  static constexpr int kLanes = 4;
  using Cells = std::array<std::array<std::uint8_t, kDistances + 2>, kLanes>;

  Cells& cells() { return cells_; }

 private:
  Cells cells_{};
};

// Fits a line to `edge` (the border row of each of the 244 columns). Returns
// the length of the longest stretch along the best line and writes its
// angle in radians; returns 0 (angle untouched) when no line gets more than
// 59 votes or when `edge` is shorter than 244.
// `build` must be runnable (see cpu_builds.h).
int FitEdgeLine(std::span<const std::int32_t> edge, HoughAccumulator& accumulator, double& angle,
                CpuBuild build = SelectedBuild());

}  // namespace torven::imaging
