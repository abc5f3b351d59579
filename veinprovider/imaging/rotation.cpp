#include "veinprovider/imaging/rotation.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/image_tables.h"

namespace torven::imaging {
namespace {

constexpr int kMaxAngle = 450;
constexpr int kFixedShift = 12;
constexpr int kFixedOne = 1 << kFixedShift;
constexpr int kFixedMask = kFixedOne - 1;

bool RotationRefused(int angle) { return angle == 0 || angle > kMaxAngle || angle < -kMaxAngle; }

}  // namespace

int TiltAngleIndex(std::span<const std::int32_t> upper, std::span<const std::int32_t> lower, int width) {
  constexpr std::int64_t kCount = 41;
  const int first = width / 2 - 40;
  assert(first >= 0 && static_cast<std::size_t>(first + kCount) <= upper.size() &&
         static_cast<std::size_t>(first + kCount) <= lower.size());
  std::int64_t sum_x = 0, sum_y = 0, sum_xy = 0, sum_xx = 0;
  for (int x = first; x < first + kCount; ++x) {
    const std::int64_t y = (std::int64_t{upper[x]} + lower[x]) / 2;
    sum_x += x;
    sum_y += y;
    sum_xy += x * y;
    sum_xx += std::int64_t{x} * x;
  }
  const std::int64_t slope = (kCount * sum_xy - sum_x * sum_y) * 1024 / (kCount * sum_xx - sum_x * sum_x);
  const int angle = SlopeAngleTable(static_cast<int>(std::min<std::int64_t>(std::llabs(slope), 1024)));
  return slope > 0 ? -angle : angle;
}

int RotateImage(const std::uint8_t* source, int width, int height, int cx, int cy, int angle, std::uint8_t fill,
                const RotationWindow& window, std::uint8_t* output, int stride) {
  if (RotationRefused(angle)) return -1;
  const int cos = Cos4096(angle);
  const int sin = Sin4096(angle);
  for (int y = window.top; y < window.bottom; ++y) {
    std::uint8_t* out = output + static_cast<std::ptrdiff_t>(y - window.top) * stride;
    // Source position of the row's first pixel in 12-bit fixed point; each
    // step right adds (cos, -sin).
    int xs = cx * kFixedOne + (window.left - cx) * cos + (y - cy) * sin;
    int ys = cy * kFixedOne + (y - cy) * cos - (window.left - cx) * sin;
    for (int x = window.left; x < window.right; ++x, xs += cos, ys -= sin) {
      const int xi = xs >> kFixedShift;
      const int yi = ys >> kFixedShift;
      if (xi < 0 || xi > width - 2 || yi < 0 || yi > height - 2) {
        *out++ = fill;
        continue;
      }
      const std::uint32_t fx = static_cast<std::uint32_t>(xs & kFixedMask);
      const std::uint32_t fy = static_cast<std::uint32_t>(ys & kFixedMask);
      const std::uint8_t* p = source + static_cast<std::ptrdiff_t>(yi) * width + xi;
      const std::uint32_t top = (kFixedOne - fx) * p[0] + fx * p[1];
      const std::uint32_t bottom = (kFixedOne - fx) * p[width] + fx * p[width + 1];
      *out++ = static_cast<std::uint8_t>(((kFixedOne - fy) * top + fy * bottom) >> 24);
    }
  }
  return 0;
}

int RotateEdge(std::span<const std::int32_t> edge, int width, int height, int cx, int cy, int angle,
               std::span<std::int32_t> output) {
  if (RotationRefused(angle)) return -1;
  assert(edge.size() >= static_cast<std::size_t>(width) && output.size() >= static_cast<std::size_t>(width));
  constexpr std::int32_t kUnknown = 255;  // never a row: frames are 142 rows high
  std::int32_t moved[kImageWidth];
  assert(width <= kImageWidth);
  std::fill_n(moved, width, kUnknown);
  const int cos = Cos4096(angle);
  const int sin = Sin4096(angle);
  bool any_known = false;
  for (int x = 0; x < width; ++x) {
    const int dy = cy - edge[x];
    const int column = (kFixedOne * cx + (x - cx) * cos + dy * sin) >> kFixedShift;
    const int row = (kFixedOne * cy + (x - cx) * sin - dy * cos) >> kFixedShift;
    if (column < 0 || column > width - 2) continue;
    moved[column] = std::clamp(row, 0, height - 1);
    any_known = true;
  }
  if (!any_known) return -1;

  int first_known = 0;
  while (moved[first_known] == kUnknown) ++first_known;
  std::fill_n(moved, first_known, moved[first_known]);
  int p = first_known;
  for (int q = p + 1; q < width; ++q) {
    if (moved[q] == kUnknown) continue;
    // Integer interpolation across the unknown columns p+1 .. q-1. Its slope
    // is quantised in 1/16 and scaled by the absolute column, so far right it
    // can stray by a few rows: keep it inside the frame.
    const int vp = moved[p];
    const int rise = moved[q] - vp;
    const int run = q - p;
    for (int j = p + 1; j < q; ++j) {
      moved[j] = std::clamp(vp + (((16 * rise / run) * j) >> 4) - rise * p / run, 0, height - 1);
    }
    p = q;
  }
  std::fill(moved + p + 1, moved + width, moved[p]);
  std::copy_n(moved, width, output.begin());
  return 0;
}

UprightEdges TurnEdgesUpright(std::span<const std::int32_t> upper, std::span<const std::int32_t> lower, int width,
                              int height, int column, std::span<std::int32_t> rotated_upper,
                              std::span<std::int32_t> rotated_lower) {
  const UprightEdges tilt{TiltAngleIndex(upper, lower, width), (upper[column] + lower[column]) / 2};
  const std::array<std::span<const std::int32_t>, 2> edges = {upper, lower};
  const std::array<std::span<std::int32_t>, 2> outputs = {rotated_upper, rotated_lower};
  for (std::size_t i = 0; i < 2; ++i) {
    if (RotateEdge(edges[i], width, height, column, tilt.centre_row, tilt.angle, outputs[i]) != 0) {
      std::copy_n(edges[i].begin(), width, outputs[i].begin());
    }
  }
  return tilt;
}

}  // namespace torven::imaging
