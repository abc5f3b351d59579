/*
 * Makes ternary test pictures from a seed and packs them into features for matching. The
 * generators start from an undecided picture of kPatternRows rows and write over it. Random draws
 * come in a fixed order, so an added draw shifts what the later ones yield for the same seed. A
 * moved copy stays undecided where its source does not reach, and packing comes last, once the
 * picture is complete.
 */
#include "tests/veinprovider/imaging/feature_patterns.h"

#include <cmath>
#include <random>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/pattern_planes.h"

namespace torven::imaging::testing {

Picture Blank(int width) {
  return {width, std::vector<std::uint8_t>(static_cast<std::size_t>(width * kPatternRows), kUndecided)};
}

Picture RandomPicture(int width, std::uint32_t seed) {
  std::mt19937 random(seed);
  Picture p = Blank(width);
  for (auto& px : p.pixels) px = std::array<std::uint8_t, 3>{kBackground, kUndecided, kVein}[random() % 3];
  return p;
}

Picture VeinCurves(int width, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Picture p = Blank(width);
  for (auto& px : p.pixels) px = kBackground;
  const int curves = 3 + static_cast<int>(random() % 3);
  for (int curve = 0; curve < curves; ++curve) {
    const double row = 2 + 28 * unit(random), slope = (unit(random) - 0.5) * 1.6;
    const double amplitude = 6 * unit(random), period = 15 + 45 * unit(random), phase = 6.3 * unit(random);
    // Each curve runs over a random stretch of the columns.
    const int first = static_cast<int>(unit(random) * width / 2);
    const int end = width - static_cast<int>(unit(random) * width / 3);
    for (int c = first; c < end; ++c) {
      const int r = static_cast<int>(std::lround(row + slope * (c - width / 2) + amplitude * std::sin(c / period * 6.3 + phase)));
      for (int d = -2; d <= 2; ++d) {
        if (r + d < 0 || r + d >= kPatternRows) continue;
        std::uint8_t& px = p.At(r + d, c);
        // The two middle rows become vein whatever was there, while the margin takes background
        // only, so a later curve crossing an earlier one cannot wipe out its vein.
        if (d >= -1 && d <= 0) {
          px = kVein;
        } else if (px == kBackground) {
          px = kUndecided;
        }
      }
    }
  }
  return p;
}

Picture Moved(const Picture& picture, int width, int h, int t, int flips, std::uint32_t seed) {
  Picture out = Blank(width);
  for (int r = 0; r < kPatternRows; ++r) {
    for (int c = 0; c < picture.width; ++c) {
      if (r + t >= 0 && r + t < kPatternRows && c + h >= 0 && c + h < width) out.At(r + t, c + h) = picture.At(r, c);
    }
  }
  std::mt19937 random(seed);
  for (int i = 0; i < flips; ++i) {
    std::uint8_t& px = out.pixels[random() % out.pixels.size()];
    // Vein turns to background, and background or undecided turns to vein. A pixel drawn twice can
    // turn back, so fewer than flips pixels may differ in the end.
    px = px == kVein ? kBackground : kVein;
  }
  return out;
}

VeinFeature ToFeature(const Picture& picture) {
  VeinFeature feature;
  int w = 0, h = 0;
  // When packing fails, width and height keep the values a new feature has.
  if (PackPatternPlanes(picture.pixels, picture.width, kPatternRows, feature.vein, feature.background, w, h) == 0) {
    feature.width = w;
    feature.height = h;
  }
  return feature;
}

}  // namespace torven::imaging::testing
