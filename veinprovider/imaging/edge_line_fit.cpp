#include "veinprovider/imaging/edge_line_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "platform/line_dda.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/image_tables.h"

namespace torven::imaging {
namespace {

constexpr int kFirstVotingColumn = 20;
constexpr int kLastVotingColumn = 223;
constexpr int kMinVotes = 59;  // a line needs more than this
constexpr std::size_t kCells = std::size_t{HoughAccumulator::kDistances} * HoughAccumulator::kAngles;

struct Cell {
  int distance_index = 0;
  int degree = 0;
  int votes = 0;
};

// The cells are held angle by angle, so that the votes of one angle over
// neighbouring columns land in neighbouring cells; votes for the same cell
// from consecutive columns are added at once, and each angle's largest
// count is kept for the search.
void Vote(std::span<const std::int32_t> edge, std::uint16_t* cells, std::uint16_t* angle_max) {
  const auto sines = HoughSinTable();
  const auto cosines = HoughCosTable();
  for (int j = 0; j < HoughAccumulator::kAngles; ++j) {
    std::uint16_t* row = cells + static_cast<std::size_t>(j) * HoughAccumulator::kDistances;
    int most = 0;
    std::int64_t pending_index = -1;
    int pending = 0;
    const auto flush = [&] {
      if (pending == 0) return;
      row[pending_index] = static_cast<std::uint16_t>(row[pending_index] + pending);
      most = std::max<int>(most, row[pending_index]);
    };
    for (int x = kFirstVotingColumn; x <= kLastVotingColumn; ++x) {
      const std::int64_t index =
          ((std::int64_t{edge[x]} * sines[j] + std::int64_t{x} * cosines[j]) >> 16) + HoughAccumulator::kDistanceOffset;
      if (index < 0 || index >= HoughAccumulator::kDistances) continue;
      if (index == pending_index) {
        ++pending;
        continue;
      }
      flush();
      pending_index = index;
      pending = 1;
    }
    flush();
    angle_max[j] = static_cast<std::uint16_t>(most);
  }
}

// The first cell, in order of distance then angle, holding the most votes
// (more than 59).
Cell BestCell(const std::uint16_t* cells, const std::uint16_t* angle_max) {
  const int most = *std::max_element(angle_max, angle_max + HoughAccumulator::kAngles);
  Cell best{HoughAccumulator::kDistances, 0, most};
  if (most <= kMinVotes) return {0, 0, 0};
  for (int j = 0; j < HoughAccumulator::kAngles; ++j) {
    if (angle_max[j] != most) continue;
    const std::uint16_t* row = cells + static_cast<std::size_t>(j) * HoughAccumulator::kDistances;
    const int d = static_cast<int>(std::find(row, row + HoughAccumulator::kDistances, most) - row);
    if (d < best.distance_index) best = {d, j, most};
  }
  return best;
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

bool HoughAccumulator::Prepare() {
  if (!cells_) cells_.reset(new (std::nothrow) std::uint16_t[kCells]);
  if (!cells_) return false;
  std::fill_n(cells_.get(), kCells, std::uint16_t{0});
  return true;
}

int FitEdgeLine(std::span<const std::int32_t> edge, HoughAccumulator& accumulator, double& angle) {
  if (edge.size() < static_cast<std::size_t>(kImageWidth) || !accumulator.Prepare()) return 0;
  Vote(edge, accumulator.cells(), accumulator.angle_max());
  const Cell cell = BestCell(accumulator.cells(), accumulator.angle_max());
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
