#include "veinprovider/imaging/finger_edges.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/image_tables.h"

namespace torven::imaging {
namespace {

constexpr int kW = kImageWidth;
constexpr int kH = kImageHeight;
constexpr int kStartColumn = 100;
constexpr int kRightTarget = 120;
constexpr int kLeftTarget = 80;

using EdgeRow = std::array<std::int32_t, kW>;

// Border response at (column m, row b), summed over columns m-1, m, m+1
// (the left one clamped at 0): a ridge of brightness just inside the band,
// looked at from the band's side.
int Kernel(const std::uint8_t* image, int m, int b) {
  int sum = 0;
  for (const int column : {std::max(m - 1, 0), m, std::min(m + 1, kW - 1)}) {
    const auto at = [&](int row) { return int{image[row * kW + column]}; };
    if (b < kH / 2) {
      sum += 2 * at(std::min(b + 1, kH - 1)) - at(b) - at(std::min(b + 2, kH - 1));
    } else {
      sum += at(b) + at(std::max(b - 2, 0)) - 2 * at(std::max(b - 1, 0));
    }
  }
  return sum;
}

struct TrackEnd {
  int response = 0;
  int final_row = 0;
};

// Follows a border from (x0, r0) one column at a time toward `target`,
// letting the row move by one where the response is strictly stronger.
TrackEnd Track(const std::uint8_t* image, int polarity, int x0, int target, int r0, EdgeRow& edge) {
  edge[x0] = r0;
  const int direction = x0 < target ? 1 : -1;
  int x = x0;
  int row = r0;
  int sum = 0;
  int steps = 0;
  while (direction > 0 ? x < target + EdgeColumnOffset(row) : x > target + EdgeColumnOffset(row)) {
    x += direction;
    int best = polarity * Kernel(image, x, row);
    int chosen = row;
    if (row + 1 < kH) {
      const int below = polarity * Kernel(image, x, row + 1);
      if (below > best) best = below, chosen = row + 1;
    }
    if (row - 1 >= 0) {
      const int above = polarity * Kernel(image, x, row - 1);
      if (above > best) best = above, chosen = row - 1;
    }
    edge[x] = chosen;
    row = chosen;
    sum += 2 * best;
    ++steps;
  }
  return {steps > 0 ? sum * 64 / steps : 0, row};
}

// Extends the traced columns 80 + jl .. 119 + jr to the whole width.
void Extrapolate(EdgeRow& edge, int right_final_row, int left_final_row) {
  const int jl = EdgeColumnOffset(left_final_row);
  const int jr = EdgeColumnOffset(right_final_row);
  const int first = kLeftTarget + jl;
  const int last = kRightTarget - 1 + jr;
  const std::int64_t n = last - first + 1;
  std::int64_t sum_x = 0, sum_y = 0, sum_xy = 0, sum_xx = 0;
  for (int x = first; x <= last; ++x) {
    sum_x += x;
    sum_y += edge[x];
    sum_xy += std::int64_t{x} * edge[x];
    sum_xx += std::int64_t{x} * x;
  }
  const std::int64_t denominator = n * sum_xx - sum_x * sum_x;
  const std::int64_t slope = denominator == 0 ? 0 : (n * sum_xy - sum_x * sum_y) * 1024 / denominator;
  const auto clamp_row = [](std::int64_t row) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(row, 0, kH - 1)); };
  for (int k = 0; last + 1 + k < kW; ++k) edge[last + 1 + k] = clamp_row(edge[last] + ((k * slope) >> 10));
  for (int x = 0; x < first; ++x) edge[x] = clamp_row(edge[first] - ((slope * (first - 1 - x)) >> 10));
}

// Tries start rows first_row, first_row + 2, ... below end_row and keeps the
// edge of the strongest response (the first on ties).
void TraceOneEdge(const std::uint8_t* image, int polarity, int first_row, int end_row, std::span<std::int32_t> out) {
  EdgeRow scratch{};
  EdgeRow best_edge{};
  int best_response = -9999;
  TrackEnd best_right, best_left;
  bool chosen = false;
  for (int start = first_row; start < end_row; start += 2) {
    const int column = kStartColumn + EdgeColumnOffset(start);
    const TrackEnd right = Track(image, polarity, column, kRightTarget, start, scratch);
    const TrackEnd left = Track(image, polarity, column, kLeftTarget, start, scratch);
    const int response = right.response + left.response;
    // A frame so rough that no start beats the initial mark still needs an
    // edge: the first start is kept then.
    if (response > best_response || !chosen) {
      if (response > best_response) best_response = response;
      best_edge = scratch;
      best_right = right;
      best_left = left;
      chosen = true;
    }
  }
  Extrapolate(best_edge, best_right.final_row, best_left.final_row);
  std::copy(best_edge.begin(), best_edge.end(), out.begin());
}

}  // namespace

int TraceFingerEdges(std::span<const std::uint8_t> image, int width, int height, std::span<std::int32_t> upper,
                     std::span<std::int32_t> lower) {
  if (width != kW || height != kH || image.size() < kImageBytes || upper.size() < kW || lower.size() < kW) {
    return kBadArguments;
  }
  TraceOneEdge(image.data(), +1, 0, kH / 2, upper);
  TraceOneEdge(image.data(), -1, kH / 2, kH, lower);
  return 0;
}

}  // namespace torven::imaging
