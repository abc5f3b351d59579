// Adaptive profile smoothing: where a pixel lies below its neighbours (a
// valley of a vein), it is replaced by the mean of two pixels at a distance
// that grows with the valley's depth, in 1/16 pixel. Three passes along the
// rows at falling widths and one down the columns even out the valleys'
// profiles before they are marked.
#pragma once

#include <cstdint>

#include "veinprovider/imaging/cpu_builds.h"

namespace torven::imaging {

// Reads `source` and writes `output` (both width x height, row-major);
// `scratch` (same size) holds the passes in between. None may overlap.
// `build` must be runnable (see cpu_builds.h).
void SmoothProfiles(const std::uint8_t* source, std::uint8_t* scratch, std::uint8_t* output, int width, int height,
                    CpuBuild build = SelectedBuild());

}  // namespace torven::imaging
