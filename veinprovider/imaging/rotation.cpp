#include "veinprovider/imaging/rotation.h"

#include <immintrin.h>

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

// A row's walk through the source: position of its first pixel and the
// step, both 12-bit fixed point.
struct SourceWalk {
  int xs = 0;
  int ys = 0;
  int dx = 0;
  int dy = 0;
};

// Samples `count` pixels of one output row along `walk`. The sampling is
// the image routines' second costliest step, so it comes in two builds
// (AVX2 gathers the corners of eight pixels at once, portable) with the
// same result.
using RotateRow = void (*)(const std::uint8_t* source, int width, int height, SourceWalk walk, std::uint8_t fill,
                           std::uint8_t* out, int count);

void PortableRotateRow(const std::uint8_t* source, int width, int height, SourceWalk walk, std::uint8_t fill,
                       std::uint8_t* out, int count) {
  for (int i = 0; i < count; ++i, walk.xs += walk.dx, walk.ys += walk.dy) {
    const int xi = walk.xs >> kFixedShift;
    const int yi = walk.ys >> kFixedShift;
    if (xi < 0 || xi > width - 2 || yi < 0 || yi > height - 2) {
      out[i] = fill;
      continue;
    }
    const std::uint32_t fx = static_cast<std::uint32_t>(walk.xs & kFixedMask);
    const std::uint32_t fy = static_cast<std::uint32_t>(walk.ys & kFixedMask);
    const std::uint8_t* p = source + static_cast<std::ptrdiff_t>(yi) * width + xi;
    const std::uint32_t top = (kFixedOne - fx) * p[0] + fx * p[1];
    const std::uint32_t bottom = (kFixedOne - fx) * p[width] + fx * p[width + 1];
    out[i] = static_cast<std::uint8_t>(((kFixedOne - fy) * top + fy * bottom) >> 24);
  }
}

// Eight pixels a step: the four corners come from two gathers of four
// bytes, one at the upper left corner and one ending at the lower right
// (so neither reads past the image); pixels outside read the first bytes
// and are replaced by `fill`. The 32-bit products are those of the
// portable build (the last sum stays below 2^32).
__attribute__((target("avx2"))) void Avx2RotateRow(const std::uint8_t* source, int width, int height, SourceWalk walk,
                                                   std::uint8_t fill, std::uint8_t* out, int count) {
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i lane_dx = _mm256_mullo_epi32(steps, _mm256_set1_epi32(walk.dx));
  const __m256i lane_dy = _mm256_mullo_epi32(steps, _mm256_set1_epi32(walk.dy));
  const __m256i one = _mm256_set1_epi32(kFixedOne);
  const __m256i mask = _mm256_set1_epi32(kFixedMask);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i last_x = _mm256_set1_epi32(width - 2);
  const __m256i last_y = _mm256_set1_epi32(height - 2);
  const __m256i row = _mm256_set1_epi32(width);
  const __m256i fills = _mm256_set1_epi32(fill);
  const __m256i firsts = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
  const auto* base = reinterpret_cast<const int*>(source);
  const auto* lower_base = reinterpret_cast<const int*>(source + width - 2);
  int i = 0;
  for (; i + 8 <= count; i += 8, walk.xs += 8 * walk.dx, walk.ys += 8 * walk.dy) {
    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(walk.xs), lane_dx);
    const __m256i ys = _mm256_add_epi32(_mm256_set1_epi32(walk.ys), lane_dy);
    const __m256i xi = _mm256_srai_epi32(xs, kFixedShift);
    const __m256i yi = _mm256_srai_epi32(ys, kFixedShift);
    // Inside when 0 <= xi <= width - 2 and 0 <= yi <= height - 2.
    const __m256i outside =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(xi, last_x), _mm256_cmpgt_epi32(yi, last_y)),
                        _mm256_srai_epi32(_mm256_or_si256(xi, yi), 31));
    const __m256i offset = _mm256_andnot_si256(outside, _mm256_add_epi32(_mm256_mullo_epi32(yi, row), xi));
    const __m256i upper = _mm256_i32gather_epi32(base, offset, 1);
    const __m256i lower = _mm256_i32gather_epi32(lower_base, offset, 1);
    const __m256i fx = _mm256_and_si256(xs, mask);
    const __m256i fy = _mm256_and_si256(ys, mask);
    const __m256i gx = _mm256_sub_epi32(one, fx);
    const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(gx, _mm256_and_si256(upper, byte)),
                                         _mm256_mullo_epi32(fx, _mm256_and_si256(_mm256_srli_epi32(upper, 8), byte)));
    const __m256i bottom =
        _mm256_add_epi32(_mm256_mullo_epi32(gx, _mm256_and_si256(_mm256_srli_epi32(lower, 16), byte)),
                         _mm256_mullo_epi32(fx, _mm256_srli_epi32(lower, 24)));
    const __m256i mixed = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(one, fy), top), _mm256_mullo_epi32(fy, bottom)), 24);
    const __m256i pixels = _mm256_blendv_epi8(mixed, fills, outside);
    // Eight 32-bit values to eight bytes: packed within each half, then
    // the halves' first four bytes side by side.
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(pixels, pixels), _mm256_setzero_si256());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(packed, firsts)));
  }
  PortableRotateRow(source, width, height, walk, fill, out + i, count - i);
}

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
                const RotationWindow& window, std::uint8_t* output, int stride, CpuBuild build) {
  if (RotationRefused(angle)) return -1;
  const int cos = Cos4096(angle);
  const int sin = Sin4096(angle);
  const RotateRow rotate_row = HasAvx2(build) ? Avx2RotateRow : PortableRotateRow;
  for (int y = window.top; y < window.bottom; ++y) {
    // Source position of the row's first pixel in 12-bit fixed point; each
    // step right adds (cos, -sin).
    const SourceWalk walk{cx * kFixedOne + (window.left - cx) * cos + (y - cy) * sin,
                          cy * kFixedOne + (y - cy) * cos - (window.left - cx) * sin, cos, -sin};
    rotate_row(source, width, height, walk, fill, output + static_cast<std::ptrdiff_t>(y - window.top) * stride,
               window.right - window.left);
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
