// Tilt removal: the finger's midline slope from its traced edges, and the
// fixed-point rotation of an image or an edge array about a centre. Angles
// are indexes in tenths of a degree (-450..450); rotating by 0 or beyond 45
// degrees is refused, and the callers then go on with what they had.
#pragma once

#include <cstdint>
#include <span>

#include "veinprovider/imaging/cpu_builds.h"

namespace torven::imaging {

// Angle index of the midline over columns w/2 - 40 .. w/2 from the upper and
// lower edge rows (each at least `width` entries, width >= 82 + 41).
int TiltAngleIndex(std::span<const std::int32_t> upper, std::span<const std::int32_t> lower, int width);

// Output area of a rotation: columns left..right-1, rows top..bottom-1 of the
// rotated picture, written to `output` with `stride` bytes per row starting
// at (left, top).
struct RotationWindow {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Samples `source` (width x height) rotated by `angle` about (cx, cy) with
// bilinear 12-bit weights; pixels that fall outside become `fill`. Returns 0,
// or -1 (nothing written) when the angle is 0 or beyond +-450. `build` must
// be runnable (see cpu_builds.h).
int RotateImage(const std::uint8_t* source, int width, int height, int cx, int cy, int angle, std::uint8_t fill,
                const RotationWindow& window, std::uint8_t* output, int stride, CpuBuild build = SelectedBuild());

// Moves each edge point (column x, row edge[x], rows 0..height-1) by the same
// rotation and fills the columns no point landed on from their neighbours.
// Returns 0, or -1 (output untouched) when the rotation is refused or no
// point lands inside.
int RotateEdge(std::span<const std::int32_t> edge, int width, int height, int cx, int cy, int angle,
               std::span<std::int32_t> output);

// The finger's tilt and its traced edges turned upright about (column, the
// midline row there); an edge the rotation refuses is kept as traced. All
// four spans hold at least `width` entries.
struct UprightEdges {
  int angle = 0;
  int centre_row = 0;
};
UprightEdges TurnEdgesUpright(std::span<const std::int32_t> upper, std::span<const std::int32_t> lower, int width,
                              int height, int column, std::span<std::int32_t> rotated_upper,
                              std::span<std::int32_t> rotated_lower);

}  // namespace torven::imaging
