/*
 * Steers the LED powers and detects an uncovered sensor from integer means over fixed windows of
 * one frame. Both entry points check the frame size first, because the mean helper indexes with
 * the fixed row stride and checks nothing itself.
 */
#include "veinprovider/imaging/led_control.h"

#include <algorithm>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/outline_analysis.h"

namespace torven::imaging {
namespace {

bool FrameValid(std::span<const std::uint8_t> image, int width, int height) {
  return width == kImageWidth && height == kImageHeight && image.size() >= kImageBytes;
}

// `right` and `bottom` are exclusive, and the rectangle must not be empty, as its area is the
// divisor.
int IntegerMean(std::span<const std::uint8_t> image, const PixelRect& rect) {
  int sum = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) sum += image[static_cast<std::size_t>(y) * kImageWidth + x];
  }
  return sum / ((rect.right - rect.left) * (rect.bottom - rect.top));
}

// Power 100 becomes 200 at mean 64, 12 at mean 230 and 177 at mean 0. The dark branch also keeps a
// zero mean out of the division.
int AdjustedPower(int power, int mean) {
  power = std::clamp(power, 0, 255);
  if (mean >= 230) return power / 8;
  if (mean <= 1) return std::clamp(power + (255 - power) * 128 / 255, 1, 255);
  return std::clamp(power * 128 / mean, 1, 255);
}

}  // namespace

int AdjustLedPowers(std::span<const std::uint8_t> image, int width, int height, int& left, int& right) {
  if (image.empty()) {
    left = 64;
    right = 64;
    return 0;
  }
  if (!FrameValid(image, width, height)) return kBadArguments;
  const int left_mean = IntegerMean(image, {37, 51, 122, 91});
  const int right_mean = IntegerMean(image, {132, 51, 227, 91});
  left = AdjustedPower(left, left_mean);
  right = AdjustedPower(right, right_mean);
  // Each mean fits a byte, so the two can be separated again: left 100 and right 120 give 25720.
  return right_mean + 256 * left_mean;
}

int CheckFingerPresence(std::span<const std::uint8_t> image, int width, int height, int& left, int& right,
                        PresenceResult& result) {
  if (!FrameValid(image, width, height)) return kBadArguments;
  constexpr PixelRect kWindow{65, 63, 100, 78};
  result.window_mean = IntegerMean(image, kWindow);
  int sum = 0;
  int count = 0;
  for (int y = kWindow.top; y < kWindow.bottom; ++y) {
    for (int x = kWindow.left; x < kWindow.right; ++x) {
      const int p = image[static_cast<std::size_t>(y) * kImageWidth + x];
      // With 300 pixels at 250 and 225 at 100 the window mean is 185, and only the 250s count.
      if (p >= result.window_mean) sum += p, ++count;
    }
  }
  result.bright_mean = sum / count;  // the brightest pixel is always counted
  if (left > 16 || right > 16 || result.bright_mean <= 200) return 1;
  left = 1;
  right = 1;
  return 0;
}

}  // namespace torven::imaging
