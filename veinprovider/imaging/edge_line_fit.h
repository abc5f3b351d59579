// Straight-line fit of a finger border: a Hough transform over the border
// rows of columns 20..223 finds the strongest line, and walks along the 25
// digital lines around it (LineDDA) measure the longest stretch the border
// actually follows and its angle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace torven::imaging {

// The Hough accumulator: 562 distances (-281..280) by 360 whole degrees of
// 16-bit votes. Its memory is taken at the first fit and kept, so a caller
// that fits often holds one.
class HoughAccumulator {
 public:
  static constexpr int kDistances = 562;
  static constexpr int kDistanceOffset = 281;
  static constexpr int kAngles = 360;

  // Zeroes the cells, allocating them the first time; false when memory
  // cannot be had.
  bool Prepare();
  // Cells angle by angle (kAngles rows of kDistances), and the largest
  // count of each angle.
  std::uint16_t* cells() { return cells_.get(); }
  std::uint16_t* angle_max() { return angle_max_.data(); }

 private:
  std::unique_ptr<std::uint16_t[]> cells_;
  std::array<std::uint16_t, kAngles> angle_max_{};
};

// Fits a line to `edge` (the border row of each of the 244 columns). Returns
// the length of the longest stretch along the best line and writes its
// angle in radians; returns 0 (angle untouched) when no line gets more than
// 59 votes, when `edge` is shorter than 244, or when the accumulator's
// memory cannot be had.
int FitEdgeLine(std::span<const std::int32_t> edge, HoughAccumulator& accumulator, double& angle);

}  // namespace torven::imaging
