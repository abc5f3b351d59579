/*
 * Turns ternary patterns of one byte a pixel into two one-bit planes and back, and cuts out the
 * central columns. Packing and unpacking share the size check, the row stride and the bit order,
 * so a change of layout in one has to be made in the other. The functions keep no state and write
 * to the caller's buffers only after their checks have passed.
 */
#include "veinprovider/imaging/pattern_planes.h"

#include <algorithm>

#include "veinprovider/imaging/image_classes.h"
#include "veinprovider/imaging/image_format.h"

namespace torven::imaging {
namespace {

constexpr int kMaxPlaneSide = 4096;

bool PlaneSizeValid(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxPlaneSide && height <= kMaxPlaneSide;
}

std::size_t PixelCount(int width, int height) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

}  // namespace

std::size_t PlaneWords(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>((width + 31) / 32) * static_cast<std::size_t>(height);
}

int PackPatternPlanes(std::span<const std::uint8_t> pattern, int width, int height, std::span<std::uint32_t> vein,
                      std::span<std::uint32_t> background, int& width_out, int& height_out) {
  // The size check stays first: it rules out negative sides before PixelCount casts them to
  // size_t, where they would turn into huge values.
  if (!PlaneSizeValid(width, height) || pattern.size() < PixelCount(width, height) ||
      vein.size() < PlaneWords(width, height) || background.size() < PlaneWords(width, height)) {
    return kBadArguments;
  }
  const int words_per_row = (width + 31) / 32;
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < words_per_row; ++k) {
      std::uint32_t vein_word = 0;
      std::uint32_t background_word = 0;
      // The last word of a row may be partly filled: width 70 takes 3 words, and for k = 2 only 6
      // columns are read, leaving the low 26 bits 0.
      const int columns = std::min(32, width - 32 * k);
      const std::uint8_t* pixels = pattern.data() + PixelCount(y, width) + 32 * k;
      for (int c = 0; c < columns; ++c) {
        const std::uint32_t bit = 0x80000000u >> c;
        // A value that is neither vein nor background sets no bit, so it comes back from unpacking
        // as undecided.
        if (pixels[c] == kVein) vein_word |= bit;
        if (pixels[c] == kBackground) background_word |= bit;
      }
      // Whole words are assigned, so the planes need no clearing beforehand.
      vein[static_cast<std::size_t>(y) * words_per_row + k] = vein_word;
      background[static_cast<std::size_t>(y) * words_per_row + k] = background_word;
    }
  }
  width_out = width;
  height_out = height;
  return 0;
}

int UnpackPatternPlanes(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                        int height, std::span<std::uint8_t> pattern, int& width_out, int& height_out) {
  if (!PlaneSizeValid(width, height) || pattern.size() < PixelCount(width, height) ||
      vein.size() < PlaneWords(width, height) || background.size() < PlaneWords(width, height)) {
    return kBadArguments;
  }
  const int words_per_row = (width + 31) / 32;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t word = static_cast<std::size_t>(y) * words_per_row + x / 32;
      // Column 37 is in word 1 of its row, at bit 0x80000000 >> 5 = 0x04000000.
      const std::uint32_t bit = 0x80000000u >> (x % 32);
      std::uint8_t value = kUndecided;
      if (vein[word] & bit) {
        value = kVein;
      } else if (background[word] & bit) {
        value = kBackground;
      }
      pattern[PixelCount(y, width) + x] = value;
    }
  }
  width_out = width;
  height_out = height;
  return 0;
}

int CropCentre64(std::span<const std::uint8_t> pattern, int width, int height, std::span<std::uint8_t> destination,
                 int& width_out, int& height_out) {
  if (height != kPatternRows || width < 1 || width > kMaxImageWidth || pattern.size() < PixelCount(width, height) ||
      destination.size() < kCropBytes) {
    return kBadArguments;
  }
  // At least 64 columns wide, so that the cut fits inside the image for narrower patterns too.
  auto image = OperationalImage::Create(std::max(width, kCropWidth), kPatternRows);
  if (!image || image->LoadPixels(pattern, width, height) != 0) return kBadArguments;
  // Width 101 gives 37 / 2 = 18: columns 18..81 are kept, and the odd column is lost on the right.
  const int left = std::max((width - kCropWidth) / 2, 0);
  if (image->CutRectangle(left, 0, kCropWidth, kPatternRows, kBackground) != 0) return kBadArguments;
  std::copy_n(image->pixels().begin(), kCropBytes, destination.begin());
  width_out = kCropWidth;
  height_out = kPatternRows;
  return 0;
}

}  // namespace torven::imaging
