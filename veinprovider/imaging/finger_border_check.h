// Border check of the vein image: traces the finger's upper and lower
// borders column by column, fits a straight line to each and tells whether
// they are long, parallel and steady near the right end. Borders that are
// perfectly straight and parallel betray a finger replica rather than a
// finger, so the quality gate rejects a capture for which this answers 0.
#pragma once

#include <cstdint>
#include <span>

#include "veinprovider/imaging/edge_line_fit.h"

namespace torven::imaging {

struct EdgeResult {
  int upper_step = 0;
  int lower_step = 0;
  int border_touch = 0;
  double angle_degrees = 0.0;  // between the two fitted lines
  int lower_votes = 0;
  int upper_votes = 0;
};

// Checks a 244 x 142 image. Returns 0 when both borders are long (more than
// 150 points) and parallel (less than 1.45 degrees apart), step less than 3
// rows in columns 180..200 and stay off the frame's edge; 1 otherwise; -1
// for a short image (result zeroed).
int CheckFingerEdges(std::span<const std::uint8_t> image, EdgeResult& result, HoughAccumulator& accumulator);

}  // namespace torven::imaging
