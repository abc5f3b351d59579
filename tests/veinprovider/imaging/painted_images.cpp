/*
 * Builds the synthetic grey frames of the image tests: a tilted bright band with wavy dark veins
 * and optional noise, or a flat frame on which rectangles and single pixels are set. Pixels lie
 * row by row. Random values come from generators seeded anew in each call, so equal arguments
 * repeat the same result.
 */
#include "tests/veinprovider/imaging/painted_images.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace torven::imaging::testing {

Frame Paint(const PaintedFinger& f) {
  Frame frame(kImageBytes);
  // Rows count downward, so a finger whose right end lies higher needs a shift that falls with x.
  // Column 122 is the pivot, where the shift is 0.
  const double slope = -std::tan(f.tilt_degrees * std::numbers::pi / 180.0);
  std::mt19937 noise(f.seed);
  std::uniform_int_distribution<int> jitter(-f.noise, f.noise);
  for (int x = 0; x < kImageWidth; ++x) {
    const double shift = slope * (x - 122);
    const double top = f.top + shift;
    const double bottom = f.bottom + shift;
    const double middle = (top + bottom) / 2;
    const double half = (bottom - top) / 2;
    for (int y = 0; y < kImageHeight; ++y) {
      double value = f.ground;
      const double inside = 1.0 - std::abs(y - middle) / half;  // 1 in the middle, 0 at the borders
      if (inside > 0) {
        // With edge 70 and band 160, a pixel at inside 0.25 gets 70 + 90 x 0.5 = 115.
        value = f.edge + (f.band - f.edge) * std::sqrt(inside);
        for (const PaintedVein& v : f.veins) {
          if (x < v.first || x > v.last) continue;
          const double row =
              middle + v.offset + v.amplitude * std::sin(2 * std::numbers::pi * x / v.wavelength + v.phase);
          const double d = (y - row) / v.width;
          // The last factor fades a vein out toward the borders; it has full depth from inside
          // 0.25 on.
          value -= v.depth * std::exp(-d * d) * std::min(1.0, inside * 4);
        }
      }
      value += f.noise > 0 ? jitter(noise) : 0;
      // Clamping comes first because converting a double outside the byte range is undefined.
      frame[static_cast<std::size_t>(y) * kImageWidth + x] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
    }
  }
  return frame;
}

Frame Flat(std::uint8_t level) { return Frame(kImageBytes, level); }

void PaintRect(Frame& frame, int left, int top, int right, int bottom, std::uint8_t level) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) At(frame, x, y) = level;
  }
}

// There is no bounds check, so callers must stay inside the frame.
std::uint8_t& At(Frame& frame, int x, int y) { return frame[static_cast<std::size_t>(y) * kImageWidth + x]; }

std::vector<PaintedVein> TypicalVeins(std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<PaintedVein> veins;
  const int count = 3 + static_cast<int>(unit(random) * 3);
  // Each vein takes its draws in this fixed order; adding or moving one changes the veins of
  // existing seeds.
  for (int i = 0; i < count; ++i) {
    PaintedVein v;
    v.offset = -22 + 44 * unit(random);
    v.amplitude = 3 + 10 * unit(random);
    v.wavelength = 90 + 150 * unit(random);
    v.phase = 2 * std::numbers::pi * unit(random);
    v.width = 1.6 + 1.5 * unit(random);
    v.depth = 35 + static_cast<int>(40 * unit(random));
    v.first = static_cast<int>(60 * unit(random));
    v.last = kImageWidth - 1 - static_cast<int>(60 * unit(random));
    veins.push_back(v);
  }
  return veins;
}

}  // namespace torven::imaging::testing
