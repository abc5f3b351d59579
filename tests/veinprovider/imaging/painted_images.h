// Frames painted for the image tests: a bright finger band on a dark
// ground, with dark veins, saturated spots and noise where a test wants
// them. Painting is deterministic (seeded noise), so a failure repeats.
#pragma once

#include <cstdint>
#include <vector>

#include "veinprovider/imaging/image_format.h"

namespace torven::imaging::testing {

using Frame = std::vector<std::uint8_t>;

// A vein as a wave across the band: row = band middle + offset + amplitude
// x sin(2 pi x / wavelength + phase), from column `first` to `last`.
struct PaintedVein {
  double offset = 0;
  double amplitude = 0;
  double wavelength = 120;
  double phase = 0;
  double width = 2.0;  // Gaussian half-width in pixels
  int depth = 60;      // darkening at the vein's centre
  int first = 0;
  int last = kImageWidth - 1;
};

struct PaintedFinger {
  double top = 36;       // upper border row at column 122
  double bottom = 106;   // lower border row at column 122
  double tilt_degrees = 0;  // positive: the finger's right end lies higher
  int ground = 12;       // outside the finger
  int band = 160;        // finger brightness in the band's middle
  int edge = 70;         // finger brightness at its borders
  std::vector<PaintedVein> veins;
  int noise = 0;         // uniform noise of +-noise
  std::uint32_t seed = 1;
};

Frame Paint(const PaintedFinger& finger);

// A frame of one grey level.
Frame Flat(std::uint8_t level);

// Sets the rectangle columns left..right-1, rows top..bottom-1 to `level`.
void PaintRect(Frame& frame, int left, int top, int right, int bottom, std::uint8_t level);

std::uint8_t& At(Frame& frame, int x, int y);

// Veins of a typical finger, varied by `seed`.
std::vector<PaintedVein> TypicalVeins(std::uint32_t seed);

}  // namespace torven::imaging::testing
