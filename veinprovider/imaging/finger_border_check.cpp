#include "veinprovider/imaging/finger_border_check.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "veinprovider/imaging/image_format.h"

namespace torven::imaging {
namespace {

constexpr int kW = kImageWidth;
constexpr int kH = kImageHeight;
constexpr int kStartRow = 71;
constexpr int kDarkLevel = 48;
constexpr int kLowestLower = 132;
constexpr int kHighestUpper = 10;
constexpr double kDegreesPerRadian = 57.29577951308238;

using Borders = std::array<std::int32_t, kW>;

// Walks from row 71 toward the frame edge (step -1 up, +1 down) to the first
// row much darker than the one 3 rows inside, or dark outright; `none`
// where there is no such row. All columns walk at once, a row at a time,
// until each has found its row.
void BorderRows(std::span<const std::uint8_t> image, int step, int none, Borders& rows) {
  rows.fill(none);
  std::array<std::uint8_t, kW> found{};
  for (int y = kStartRow; y >= 0 && y < kH; y += step) {
    const std::uint8_t* here = image.data() + static_cast<std::size_t>(y) * kW;
    const std::uint8_t* inside = image.data() + static_cast<std::size_t>(y - 3 * step) * kW;
    std::uint8_t all_found = 1;
    for (int x = 0; x < kW; ++x) {
      const bool border = here[x] < inside[x] / 2 || here[x] < kDarkLevel;
      rows[x] = found[x] == 0 && border ? y : rows[x];
      found[x] = static_cast<std::uint8_t>(found[x] | border);
      all_found &= found[x];
    }
    if (all_found != 0) return;
  }
}

// Replaces each value failing `bad` by the next value to its right that
// passes `good`, moved by `nudge`; unchanged when there is none.
template <class Bad, class Good>
void Repair(Borders& rows, Bad bad, Good good, int nudge) {
  bool have_next = false;
  int next = 0;
  for (int x = kW - 1; x >= 0; --x) {
    const int original = rows[x];
    if (bad(original) && have_next) rows[x] = next + nudge;
    if (good(original)) have_next = true, next = original;
  }
}

}  // namespace

int CheckFingerEdges(std::span<const std::uint8_t> image, EdgeResult& result, HoughAccumulator& accumulator) {
  result = EdgeResult{};
  if (image.size() < kImageBytes) return kBadArguments;
  Borders upper{};
  Borders lower{};
  BorderRows(image, -1, 0, upper);
  BorderRows(image, +1, kH - 1, lower);
  for (int x = 180; x < 200; ++x) {
    if (upper[x] == 0 || lower[x] == kH - 1) {
      result.border_touch = 1;
      break;
    }
    result.upper_step = std::max(result.upper_step, upper[x] - upper[x + 1]);
    result.lower_step = std::max(result.lower_step, lower[x + 1] - lower[x]);
  }
  Repair(lower, [](int row) { return row > kLowestLower; }, [](int row) { return row < kLowestLower; }, -1);
  Repair(upper, [](int row) { return row < kHighestUpper; }, [](int row) { return row > kHighestUpper; }, +1);

  double lower_angle = 0.0;
  double upper_angle = 0.0;
  result.lower_votes = FitEdgeLine(lower, accumulator, lower_angle);
  result.upper_votes = FitEdgeLine(upper, accumulator, upper_angle);
  result.angle_degrees = std::abs(lower_angle - upper_angle) * kDegreesPerRadian;
  const bool replica_like = result.lower_votes > 150 && result.upper_votes > 150 && result.angle_degrees < 1.45 &&
                            result.upper_step < 3 && result.lower_step < 3 && result.border_touch == 0;
  return replica_like ? 0 : 1;
}

}  // namespace torven::imaging
