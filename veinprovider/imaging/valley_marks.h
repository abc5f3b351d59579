// Valley marking: along every row, column and both diagonals, a stretch of
// pixels darker than both neighbours at a fixed distance is a cross-section
// of a vein; its darkest-looking point (strongest valley measure) gets a mark
// and so do its four neighbours. The marks' 3 x 3 sums give the density
// that the pattern thresholds.
#pragma once

#include <cstdint>

#include "veinprovider/imaging/cpu_builds.h"

namespace torven::imaging {

// Reads the smoothed image and writes the mark density (width x height);
// the outer ring of `marks` becomes 0. `build` must be runnable (see
// cpu_builds.h).
void MarkValleys(const std::uint8_t* smoothed, std::uint8_t* marks, int width, int height,
                 CpuBuild build = SelectedBuild());

}  // namespace torven::imaging
