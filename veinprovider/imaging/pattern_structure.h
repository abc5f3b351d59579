// Pattern structure: how much connected vein a pattern holds. The vein
// pixels of the central 64 x 32 cut are thinned to one-pixel lines
// (Hilditch), the skeleton is cut into segments at its end and branch
// points, and the spread of the segment lengths gives a class 0..3 (higher
// means longer connected veins).
#pragma once

#include <cstdint>
#include <span>

namespace torven::imaging {

struct SegmentStats {
  int segments = 0;
  int longest = 0;
  int shortest = 0;
  int mean_length = 0;
  // Over the segments shorter than the longest length.
  double mean_inverse_square = 0.0;
  double mean_square = 0.0;
};

inline constexpr int kStructureNoSegments = -1;  // also bad arguments
inline constexpr int kStructureNoMemory = -2;

// Classifies the pattern held in the two planes (width 64..128, height 32;
// layout of pattern_planes.h). Returns the class 0..3 and fills `stats`, -1
// for bad arguments or a pattern without segments, -2 when memory runs out.
int ClassifyPatternStructure(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background,
                             int width, int height, SegmentStats& stats);

// Thins the picture in place: pixels above 195 are the lines, and repeated
// Hilditch passes peel them to one pixel; the result holds 255 on the
// skeleton and 0 elsewhere. Returns 0, or -1 for a size outside 3..640 x
// 3..480 or a short picture.
int ThinPattern(std::span<std::uint8_t> picture, int width, int height);

}  // namespace torven::imaging
