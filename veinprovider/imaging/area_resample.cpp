#include "veinprovider/imaging/area_resample.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "veinprovider/imaging/image_format.h"

namespace torven::imaging {
namespace {

constexpr int kMaxRatio = 6;
constexpr int kMaxTaps = kMaxRatio + 2;
constexpr int kMaxOutput = 640;

// The source pixels one output pixel covers along one axis: a source pixel
// is worth `out_count` units and an output pixel `span` units.
struct Taps {
  int first = 0;  // source index relative to the window
  int count = 0;
  std::array<int, kMaxTaps> weight{};
};

Taps TapsOf(int index, int span, int out_count) {
  Taps taps;
  const int begin = index * span;
  const int end = begin + span;
  taps.first = begin / out_count;
  const int last = (end - 1) / out_count;
  for (int c = taps.first; c <= last; ++c) {
    taps.weight[taps.count++] = std::min(end, (c + 1) * out_count) - std::max(begin, c * out_count);
  }
  return taps;
}

}  // namespace

int ResampleArea(const std::uint8_t* source, int stride, int source_height, const ResampleWindow& window,
                 std::uint8_t* output, int out_columns, int out_rows) {
  if (stride <= 0 || source_height <= 0 || window.columns <= 0 || window.rows <= 0 || out_columns <= 0 ||
      out_rows <= 0 || out_columns > kMaxOutput || out_rows > kMaxOutput || window.columns > kMaxRatio * out_columns ||
      window.rows > kMaxRatio * out_rows) {
    return kBadArguments;
  }
  std::array<Taps, kMaxOutput> column_taps;
  for (int j = 0; j < out_columns; ++j) column_taps[j] = TapsOf(j, window.columns, out_columns);
  const std::int64_t divisor = std::int64_t{window.columns} * window.rows;
  // The window's columns that lie in the image; the others add nothing.
  const int inside_first = std::clamp(-window.first_column, 0, window.columns);
  const int inside_end = std::clamp(stride - window.first_column, inside_first, window.columns);
  // The weighted sums are taken down the columns first, a whole row of
  // them at once, then across: the same integer sum in another order.
  std::array<std::int32_t, kMaxRatio * kMaxOutput> column_sum;
  for (int i = 0; i < out_rows; ++i) {
    const Taps row_taps = TapsOf(i, window.rows, out_rows);
    std::fill_n(column_sum.begin(), window.columns, 0);
    for (int r = 0; r < row_taps.count; ++r) {
      const int y = window.first_row + row_taps.first + r;
      if (y < 0 || y >= source_height) continue;
      const std::uint8_t* line = source + static_cast<std::ptrdiff_t>(y) * stride;
      const int weight = row_taps.weight[r];
      for (int c = inside_first; c < inside_end; ++c) column_sum[c] += weight * line[window.first_column + c];
    }
    for (int j = 0; j < out_columns; ++j) {
      const Taps& taps = column_taps[j];
      std::int64_t sum = 0;
      for (int c = 0; c < taps.count; ++c) sum += std::int64_t{taps.weight[c]} * column_sum[taps.first + c];
      output[static_cast<std::ptrdiff_t>(i) * out_columns + j] = static_cast<std::uint8_t>(sum / divisor);
    }
  }
  return 0;
}

}  // namespace torven::imaging
