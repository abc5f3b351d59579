// Finger edge tracing: the upper and lower borders of the bright finger band
// are followed from the middle of the frame with a second-difference kernel,
// from the best of many start rows, and the traced stretch is extended to
// the whole width along its least-squares slope.
#pragma once

#include <cstdint>
#include <span>

namespace torven::imaging {

// Writes the border row of every column of a 244 x 142 image into `upper`
// and `lower` (at least 244 entries each; rows 0..141). Returns 0, or -1
// (outputs untouched) for any other size or short spans.
int TraceFingerEdges(std::span<const std::uint8_t> image, int width, int height, std::span<std::int32_t> upper,
                     std::span<std::int32_t> lower);

}  // namespace torven::imaging
