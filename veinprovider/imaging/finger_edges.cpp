#include "veinprovider/imaging/finger_edges.h"

#include <algorithm>
#include <array>
#include <cassert>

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

// The tracker stays within columns 72..120: it starts at 100 + offset and
// stops at 80 + offset on the left, 120 + offset on the right, and the
// column offsets run from -8 to 0.
constexpr int kFirstTracked = kLeftTarget - 8;
constexpr int kTrackedColumns = kRightTarget - kFirstTracked + 1;
static_assert(kFirstTracked >= 1 && kRightTarget + 1 <= kW - 1, "the kernel's columns need no clamping");

// Border response at (column m, row b), summed over columns m-1, m, m+1: a
// ridge of brightness just inside the band, looked at from the band's
// side. Worked out once a frame for every row and tracked column, the
// rows' second differences first, both edges reading the same table.
struct BorderResponses {
  std::array<std::array<std::int16_t, kTrackedColumns>, kH> at;

  int operator()(int m, int b) const {
    assert(m >= kFirstTracked && m < kFirstTracked + kTrackedColumns && b >= 0 && b < kH);
    return at[b][m - kFirstTracked];
  }
};

void ComputeResponses(const std::uint8_t* image, BorderResponses& responses) {
  for (int b = 0; b < kH; ++b) {
    const auto row = [&](int r) { return image + r * kW + kFirstTracked - 1; };
    const bool upper_half = b < kH / 2;
    const std::uint8_t* centre = row(upper_half ? std::min(b + 1, kH - 1) : std::max(b - 1, 0));
    const std::uint8_t* near = row(b);
    const std::uint8_t* far = row(upper_half ? std::min(b + 2, kH - 1) : std::max(b - 2, 0));
    // Second differences of columns kFirstTracked-1 .. kRightTarget+1.
    std::array<int, kTrackedColumns + 2> difference;
    for (int c = 0; c < kTrackedColumns + 2; ++c) {
      const int d = 2 * centre[c] - near[c] - far[c];
      difference[c] = upper_half ? d : -d;
    }
    for (int c = 0; c < kTrackedColumns; ++c) {
      responses.at[b][c] = static_cast<std::int16_t>(difference[c] + difference[c + 1] + difference[c + 2]);
    }
  }
}

struct TrackEnd {
  int response = 0;
  int final_row = 0;
};

// Follows a border from (x0, r0) one column at a time toward `target`,
// letting the row move by one where the response is strictly stronger.
TrackEnd Track(const BorderResponses& kernel, int polarity, int x0, int target, int r0, EdgeRow& edge) {
  edge[x0] = r0;
  const int direction = x0 < target ? 1 : -1;
  int x = x0;
  int row = r0;
  int sum = 0;
  int steps = 0;
  const std::span<const std::int8_t> offsets = EdgeColumnOffsetTable();
  while (direction > 0 ? x < target + offsets[row] : x > target + offsets[row]) {
    x += direction;
    int best = polarity * kernel(x, row);
    int chosen = row;
    if (row + 1 < kH) {
      const int below = polarity * kernel(x, row + 1);
      if (below > best) best = below, chosen = row + 1;
    }
    if (row - 1 >= 0) {
      const int above = polarity * kernel(x, row - 1);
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
void TraceOneEdge(const BorderResponses& kernel, int polarity, int first_row, int end_row,
                  std::span<std::int32_t> out) {
  EdgeRow scratch{};
  EdgeRow best_edge{};
  int best_response = -9999;
  TrackEnd best_right, best_left;
  bool chosen = false;
  for (int start = first_row; start < end_row; start += 2) {
    const int column = kStartColumn + EdgeColumnOffset(start);
    const TrackEnd right = Track(kernel, polarity, column, kRightTarget, start, scratch);
    const TrackEnd left = Track(kernel, polarity, column, kLeftTarget, start, scratch);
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
  BorderResponses responses;
  ComputeResponses(image.data(), responses);
  TraceOneEdge(responses, +1, 0, kH / 2, upper);
  TraceOneEdge(responses, -1, kH / 2, kH, lower);
  return 0;
}

}  // namespace torven::imaging
