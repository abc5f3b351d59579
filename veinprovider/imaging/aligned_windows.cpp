/*
 * Derives one tilt angle and one window position from the finger edges, then cuts that same window
 * out of both images and measures each. Because the geometry is shared, the two sets of statistics
 * describe the same part of the finger and carry the same thickness. The arithmetic is integer
 * throughout, with truncating divisions.
 */
#include "veinprovider/imaging/aligned_windows.h"

#include <algorithm>
#include <cstdlib>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/rotation.h"
#include "veinprovider/imaging/wiped_array.h"

namespace torven::imaging {
namespace {

constexpr int kW = kImageWidth;
constexpr int kH = kImageHeight;
constexpr int kCentreColumn = 100;
constexpr int kWindowLeft = 48;
constexpr int kWindowColumns = 148;
constexpr int kWindowRows = 40;
constexpr int kWindowPixels = kWindowColumns * kWindowRows;  // 5920
// Four blocks of 37 columns tile the window without a gap: 48..84, 85..121, 122..158 and 159..195.
constexpr std::array<int, 4> kBlockStarts = {48, 85, 122, 159};

using Window = WipedArray<kWindowPixels>;

struct WindowStats {
  int saturation = 0;
  int mean = 0;
  int variance = 0;
  int texture = 0;
};

// Sums the brightness steps between neighbouring pixels in eight counters, two bands of four
// blocks, and drops the largest counter so that one strong local pattern cannot dominate. A step
// counts in full from its threshold on: horizontally 15 adds nothing and 16 adds 16. Neighbours
// are compared within a block only, so the step from column 84 to 85 is left out.
int Texture(const Window& window, int vertical_threshold) {
  constexpr int kHorizontalThreshold = 16;
  const auto at = [&](int x, int row) { return int{window.bytes[row * kWindowColumns + x - kWindowLeft]}; };
  std::array<int, 8> counters{};
  for (int band = 0; band < 2; ++band) {
    for (int block = 0; block < 4; ++block) {
      int& counter = counters[band * 4 + block];
      const int start = kBlockStarts[block];
      for (int row = 20 * band; row < 20 * band + 20; ++row) {
        for (int x = start; x <= start + 35; ++x) {
          const int step = std::abs(at(x, row) - at(x + 1, row));
          if (step >= kHorizontalThreshold) counter += step;
        }
      }
      // The second band's vertical part spans both bands.
      const int last_row = band == 0 ? 18 : 38;
      for (int row = 0; row <= last_row; ++row) {
        for (int x = start; x <= start + 36; ++x) {
          const int step = std::abs(at(x, row) - at(x, row + 1));
          if (step >= vertical_threshold) counter += step;
        }
      }
    }
  }
  int sum = 0;
  for (const int c : counters) sum += c;
  return sum - *std::max_element(counters.begin(), counters.end());
}

WindowStats Measure(const Window& window, int vertical_threshold) {
  WindowStats stats;
  int saturated = 0;
  int sum = 0;
  for (const std::uint8_t p : window.bytes) {
    saturated += p > 249 ? 1 : 0;
    sum += p;
  }
  // Saturation is in ten-thousandths of the window: 592 of the 5920 pixels above 249 give 1000, or
  // 10 percent.
  stats.saturation = saturated * 10000 / kWindowPixels;
  stats.mean = sum / kWindowPixels;
  long long squares = 0;
  for (const std::uint8_t p : window.bytes) squares += (p - stats.mean) * (p - stats.mean);
  // The deviations are taken from the truncated mean, so the result can differ slightly from the
  // exact variance.
  stats.variance = static_cast<int>(squares / kWindowPixels);
  stats.texture = Texture(window, vertical_threshold);
  return stats;
}

// The window of `image` rotated upright about (100, centre_row); unrotated
// when the angle is refused.
void FillWindow(const std::uint8_t* image, int angle, int centre_row, int top, Window& window) {
  const RotationWindow area{kWindowLeft, top, kWindowLeft + kWindowColumns, top + kWindowRows};
  if (RotateImage(image, kW, kH, kCentreColumn, centre_row, angle, 0, area, window.bytes.data(), kWindowColumns) == 0) {
    return;
  }
  // The plain copy does no bounds check of its own; it relies on the caller keeping `top` within
  // 0..102.
  for (int row = 0; row < kWindowRows; ++row) {
    std::copy_n(image + (top + row) * kW + kWindowLeft, kWindowColumns, window.bytes.begin() + row * kWindowColumns);
  }
}

bool EdgeValid(std::span<const std::int32_t> edge) {
  // The size test must come first, as it makes `begin() + kW` valid. Entries past column 243 are
  // ignored.
  return edge.size() >= static_cast<std::size_t>(kW) &&
         std::all_of(edge.begin(), edge.begin() + kW, [](std::int32_t row) { return row >= 0 && row < kH; });
}

}  // namespace

int MeasureAlignedWindows(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second, int width,
                          int height, std::span<const std::int32_t> upper, std::span<const std::int32_t> lower,
                          std::array<std::int32_t, kAlignedWindowValues>& output) {
  if (width != kW || height != kH || first.size() < kImageBytes || second.size() < kImageBytes ||
      !EdgeValid(upper) || !EdgeValid(lower)) {
    return kBadArguments;
  }
  std::array<std::int32_t, kW> rotated_upper;
  std::array<std::int32_t, kW> rotated_lower;
  const int angle = TurnEdgesUpright(upper, lower, kW, kH, kCentreColumn, rotated_upper, rotated_lower).angle;
  const int middle = (rotated_upper[kCentreColumn] + rotated_lower[kCentreColumn]) / 2;
  // Centres the 40 rows on the finger's middle, then pushes them back inside the image: middle 71
  // gives rows 51..90, while middle 130 gives top 110, which becomes 102. The rotation still turns
  // about the unclamped middle.
  int top = std::max(middle - 20, 0);
  if (top + kWindowRows >= kH) top = kH - kWindowRows;
  const int thickness = rotated_lower[kCentreColumn] - rotated_upper[kCentreColumn];

  const std::uint8_t* images[] = {first.data(), second.data()};
  // The vein image needs a vertical step of 24 to count, the reference image 16; the horizontal
  // threshold is 16 for both.
  const int vertical_thresholds[] = {24, 16};
  for (int i = 0; i < 2; ++i) {
    Window window;
    FillWindow(images[i], angle, middle, top, window);
    const WindowStats stats = Measure(window, vertical_thresholds[i]);
    output[5 * i + 0] = thickness;
    output[5 * i + 1] = stats.saturation;
    output[5 * i + 2] = stats.mean;
    output[5 * i + 3] = stats.variance;
    output[5 * i + 4] = stats.texture;
  }
  return kAlignedWindowValues;
}

}  // namespace torven::imaging
