// Patterns for the matching tests: random ternary pictures, vein-like
// curves, and moved and noisy copies, packed as features.
#pragma once

#include <cstdint>
#include <vector>

#include "veinprovider/imaging/vein_template.h"

namespace torven::imaging::testing {

// A width x 32 ternary picture (0, 128, 255), row-major.
struct Picture {
  int width = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t At(int r, int c) const { return pixels[static_cast<std::size_t>(r * width + c)]; }
  std::uint8_t& At(int r, int c) { return pixels[static_cast<std::size_t>(r * width + c)]; }
};

Picture RandomPicture(int width, std::uint32_t seed);
// A few wavy vein curves across a background, with undecided margins.
Picture VeinCurves(int width, std::uint32_t seed);
// `picture` seen in a window of `width` columns: probe pixel (r + t, c + h)
// shows picture pixel (r, c); pixels from outside are undecided. Then
// `flips` random pixels change to another value.
Picture Moved(const Picture& picture, int width, int h, int t, int flips, std::uint32_t seed);
// The same picture, all undecided.
Picture Blank(int width);

VeinFeature ToFeature(const Picture& picture);

}  // namespace torven::imaging::testing
