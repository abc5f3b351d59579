#include "veinprovider/imaging/edge_line_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/line_dda.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/image_tables.h"

namespace torven::imaging {
namespace {

constexpr int kFirstVotingColumn = 20;
constexpr int kLastVotingColumn = 223;
constexpr int kMinVotes = 59;  // a line needs more than this

struct Cell {
  int distance_index = 0;
  int degree = 0;
  int votes = 0;
};

// Each voting column's cell for one angle, shifted by one: 0 and 563 stand
// for the distances outside, which vote nowhere. int32 arithmetic (which
// vectorises) where the rows are small enough for it to be exact, int64
// otherwise.
constexpr int kVoters = kLastVotingColumn - kFirstVotingColumn + 1;
using VoteIndexes = std::array<std::int32_t, kVoters>;
constexpr std::int32_t kMaxNarrowRow = 1 << 14;  // 2^14 x 2^16 + 223 x 2^16 < 2^31

template <class Int>
void IndexesOf(std::span<const std::int32_t> edge, std::int32_t sin, std::int32_t cos, VoteIndexes& indexes) {
  constexpr Int kOffset = HoughAccumulator::kDistanceOffset;
  for (int x = kFirstVotingColumn; x <= kLastVotingColumn; ++x) {
    const Int distance = (Int{edge[x]} * sin + Int{x} * cos) >> 16;
    const Int inside_or_next = std::min(std::max(distance, -kOffset - 1), kOffset);
    indexes[x - kFirstVotingColumn] = static_cast<std::int32_t>(inside_or_next + kOffset + 1);
  }
}

// Counts the votes of one angle and returns its fullest cell, the lowest
// distance among equals; where it holds fewer than `at_least` votes, only
// its count is. Consecutive columns count into different lanes, so that a
// run of votes for one cell is not one long chain of memory updates.
// Totals, search and clearing cover the touched span alone, a row at a time.
Cell CountAngle(const VoteIndexes& indexes, HoughAccumulator::Cells& cells, int degree, int at_least) {
  constexpr int kLanes = HoughAccumulator::kLanes;
  static_assert(kVoters % kLanes == 0);
  std::int32_t low = indexes[0], high = indexes[0];
  for (const std::int32_t index : indexes) low = std::min(low, index);
  for (const std::int32_t index : indexes) high = std::max(high, index);
  for (int i = 0; i < kVoters; i += kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) ++cells[lane][indexes[i + lane]];
  }
  // The spare cells at the ends vote nowhere.
  const int first = std::max(low, 1);
  const int end = std::min(high, HoughAccumulator::kDistances) + 1;
  const auto total = [&](int c) {
    return static_cast<std::uint8_t>(cells[0][c] + cells[1][c] + cells[2][c] + cells[3][c]);
  };
  std::uint8_t most = 0;
  for (int c = first; c < end; ++c) most = std::max(most, total(c));
  Cell best{HoughAccumulator::kDistances, degree, most};
  if (most > 0 && most >= at_least) {
    int c = first;
    while (total(c) != most) ++c;
    best.distance_index = c - 1;
  }
  for (auto& lane : cells) std::fill(lane.begin() + low, lane.begin() + high + 1, std::uint8_t{0});
  return best;
}

// The first cell, in order of distance then angle, holding the most votes.
// It comes in two builds with the same result: the portable one, and one
// whose loops the compiler vectorises for AVX2 (32-bit products and
// minimums in one instruction each).
[[gnu::always_inline]] inline Cell BestCellOf(std::span<const std::int32_t> edge, HoughAccumulator& accumulator) {
  const auto sines = HoughSinTable();
  const auto cosines = HoughCosTable();
  const bool narrow = std::all_of(edge.begin() + kFirstVotingColumn, edge.begin() + kLastVotingColumn + 1,
                                  [](std::int32_t row) { return row >= -kMaxNarrowRow && row <= kMaxNarrowRow; });
  const auto indexes_of = [&](int j, VoteIndexes& indexes) {
    if (narrow) {
      IndexesOf<std::int32_t>(edge, sines[j], cosines[j], indexes);
    } else {
      IndexesOf<std::int64_t>(edge, sines[j], cosines[j], indexes);
    }
  };
  // The next angle's indexes are computed before this angle's are counted:
  // the wide stores that wrote them are done by the time they are read one
  // by one.
  std::array<VoteIndexes, 2> indexes;
  indexes_of(0, indexes[0]);
  Cell best{HoughAccumulator::kDistances, 0, 0};
  for (int j = 0; j < HoughAccumulator::kAngles; ++j) {
    if (j + 1 < HoughAccumulator::kAngles) indexes_of(j + 1, indexes[(j + 1) % 2]);
    const Cell cell = CountAngle(indexes[j % 2], accumulator.cells(), j, best.votes);
    if (cell.votes > best.votes || (cell.votes == best.votes && cell.distance_index < best.distance_index)) {
      best = cell;
    }
  }
  return best;
}

Cell PortableBestCell(std::span<const std::int32_t> edge, HoughAccumulator& accumulator) {
  return BestCellOf(edge, accumulator);
}

__attribute__((target("avx2"), flatten)) Cell Avx2BestCell(std::span<const std::int32_t> edge,
                                                           HoughAccumulator& accumulator) {
  return BestCellOf(edge, accumulator);
}

struct PointXY {
  int x = 0;
  int y = 0;
};

// Follows one digital line and keeps the longest run of points within one
// row of the border; the best run survives from line to line.
struct RunWalk {
  std::span<const std::int32_t> edge;
  int run = 0;
  PointXY run_start;
  PointXY last_near;
  int best = 0;
  PointXY best_start;
  PointXY best_end;

  void Close(PointXY end) {
    if (run > best) best = run, best_start = run_start, best_end = end;
    run = 0;
  }

  static void Visit(int x, int y, void* data) {
    auto& walk = *static_cast<RunWalk*>(data);
    if (x > kImageWidth - 1 || y <= 0 || y >= kImageHeight - 1) return;
    if (std::abs(std::int64_t{y} - walk.edge[x]) <= 1) {
      if (walk.run == 0) walk.run_start = {x, y};
      ++walk.run;
      walk.last_near = {x, y};
    } else if (walk.run > 0) {
      walk.Close({x, y});
    }
  }
};

int ClampRow(double row) { return static_cast<int>(std::clamp(row, -1.0e5, 1.0e5)); }

}  // namespace

int FitEdgeLine(std::span<const std::int32_t> edge, HoughAccumulator& accumulator, double& angle, CpuBuild build) {
  if (edge.size() < static_cast<std::size_t>(kImageWidth)) return 0;
  const Cell cell = (HasAvx2(build) ? Avx2BestCell : PortableBestCell)(edge, accumulator);
  if (cell.votes <= kMinVotes) return 0;

  const double theta = cell.degree * std::numbers::pi / 180.0;
  const double rho = cell.distance_index - HoughAccumulator::kDistanceOffset;
  const double sin = std::sin(theta);
  const double cos = std::cos(theta);
  // Whole-degree steps keep |sin| >= sin 1 degree away from 0 and 180, and
  // those two never gather votes from a border that is a function of x.
  if (std::abs(sin) < 1e-9) return 0;
  const int y0 = ClampRow(std::trunc(rho / sin));
  const int y1 = ClampRow(std::trunc(rho / sin - kImageWidth * cos / sin));

  RunWalk walk;
  walk.edge = edge;
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) {
      platform::LineDDA(0, y0 + i, kImageWidth, y1 + j, &RunWalk::Visit, &walk);
      if (walk.run > 0) walk.Close(walk.last_near);
    }
  }
  if (walk.best == 0) return 0;
  const int rise = walk.best_end.y - walk.best_start.y;
  angle = rise == 0 ? 0.0 : std::atan2(rise, walk.best_end.x - walk.best_start.x);
  return walk.best;
}

}  // namespace torven::imaging
