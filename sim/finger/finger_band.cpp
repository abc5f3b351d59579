/*
 * Reduces an image to the figures of its lit band, which ShowsAFinger then judges. A column counts
 * only when row 71 is lit, and its band is the unbroken run of lit rows through that row; lit rows
 * beyond a dark gap count as outside.
 */
#include "sim/finger/finger_band.h"

#include <algorithm>
#include <cassert>

#include "sim/finger/finger_model.h"

namespace torven::sim {

FingerBand MeasureFingerBand(std::span<const std::uint8_t> image) {
  assert(image.size() == kImageWidth * kImageHeight);
  constexpr int kMiddleRow = 71;
  const int height = static_cast<int>(kImageHeight);
  auto at = [&](std::size_t x, int y) { return image[static_cast<std::size_t>(y) * kImageWidth + x]; };

  FingerBand band;
  // Both minimums start at the image height, so the first lit column's figures can take their
  // place.
  band.min_thickness = height;
  band.top_row = height;
  double thickness_sum = 0;
  double inside_sum = 0;
  double outside_sum = 0;
  std::size_t inside_count = 0;
  for (std::size_t x = 0; x < kImageWidth; ++x) {
    if (at(x, kMiddleRow) < kLitLevel) continue;
    int top = kMiddleRow;
    while (top > 0 && at(x, top - 1) >= kLitLevel) --top;
    int bottom = kMiddleRow;
    while (bottom < height - 1 && at(x, bottom + 1) >= kLitLevel) ++bottom;
    const int thickness = bottom - top + 1;
    ++band.columns;
    thickness_sum += thickness;
    band.min_thickness = std::min(band.min_thickness, thickness);
    band.max_thickness = std::max(band.max_thickness, thickness);
    band.top_row = std::min(band.top_row, top);
    band.bottom_row = std::max(band.bottom_row, bottom);
    band.touches_edge = band.touches_edge || top == 0 || bottom == height - 1;
    for (int y = 0; y < height; ++y) {
      if (y >= top && y <= bottom) {
        inside_sum += at(x, y);
        ++inside_count;
      } else {
        outside_sum += at(x, y);
      }
    }
  }
  // Gives plain zeros instead of the starting values of 142.
  if (band.columns == 0) return FingerBand{};
  // Only lit columns have an outside: two of them with bands of 60 and 80 rows give 2 x 142 - 140
  // = 144 pixels.
  const std::size_t outside_count = band.columns * kImageHeight - inside_count;
  band.mean_thickness = thickness_sum / static_cast<double>(band.columns);
  band.mean_inside = inside_sum / static_cast<double>(inside_count);
  band.mean_outside = outside_count == 0 ? 0 : outside_sum / static_cast<double>(outside_count);
  return band;
}

bool ShowsAFinger(const FingerBand& band) {
  // The smallest thickness equals the height only when no counted column has a dark row.
  const bool lit_everywhere = band.columns == kImageWidth && band.min_thickness == static_cast<int>(kImageHeight);
  return band.columns != 0 && !lit_everywhere;
}

}  // namespace torven::sim
