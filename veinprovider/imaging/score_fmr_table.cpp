#include "veinprovider/imaging/score_fmr_table.h"

#include <cassert>

namespace torven::imaging {
namespace {

struct Anchor {
  int score;
  std::int32_t fmr;
};

// The table's rows; between two rows the values are interpolated linearly
// (rounded down). Rows beside a pinned one hold the runs and steps that
// the security levels' thresholds depend on: 427, 447 and 457 are runs of
// seven or six scores, and the thresholds 2119, 21447 and 208597 fall
// between two neighbouring entries.
constexpr Anchor kAnchors[] = {
    {0, 0},
    {3, 0},
    {100, 16},
    {1000, 160},
    {2000, 319},
    {2671, 427},
    {2677, 427},
    {2678, 428},
    {2797, 447},
    {2802, 447},
    {2803, 448},
    {2859, 457},
    {2864, 457},
    {2865, 458},
    {2990, 477},
    {2991, 478},
    {3000, 479},
    {3050, 487},
    {3100, 908},
    {3154, 2049},
    {3200, 3935},
    {3300, 14135},
    {3330, 20800},
    {3331, 21097},
    {3333, 21400},
    {3400, 51090},
    {3500, 164144},
    {3521, 208714},
    {3523, 214139},
    {3750, 2483840},
    {4000, 24696607},
    {4500, 564113579},
    {5000, 1847712448},
    {6000, 2147480387},
    {6281, 2147483646},
    {6282, kFmrCertain},
    {kMaxScore, kFmrCertain},
};

constexpr FmrTable Interpolate() {
  FmrTable table{};
  for (std::size_t a = 0; a + 1 < std::size(kAnchors); ++a) {
    const Anchor lo = kAnchors[a];
    const Anchor hi = kAnchors[a + 1];
    for (int s = lo.score; s <= hi.score; ++s) {
      const std::int64_t rise = std::int64_t{hi.fmr} - lo.fmr;
      table[static_cast<std::size_t>(s)] =
          static_cast<std::int32_t>(lo.fmr + rise * (s - lo.score) / (hi.score - lo.score));
    }
  }
  return table;
}

constexpr bool NonDecreasing(const FmrTable& table) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (table[i] < table[i - 1]) return false;
  }
  return true;
}

constexpr FmrTable kTable = Interpolate();
static_assert(NonDecreasing(kTable));
static_assert(kTable[6281] < kFmrCertain && kTable[6282] == kFmrCertain);

int RunStart(std::span<const std::int32_t> table, int index, int first) {
  while (index > first && table[static_cast<std::size_t>(index - 1)] == table[static_cast<std::size_t>(index)]) {
    --index;
  }
  return index;
}

}  // namespace

const FmrTable ScoreToFmrTable = kTable;

int FindRunStart(std::int32_t value, std::span<const std::int32_t> table, int first, int last) {
  assert(first >= 0 && first <= last && static_cast<std::size_t>(last) < table.size());
  int lo = first;
  int hi = last;
  int mid = (lo + hi) / 2;
  for (;;) {
    if (table[static_cast<std::size_t>(mid)] == value) return RunStart(table, mid, first);
    if (lo >= hi) break;
    if (value < table[static_cast<std::size_t>(mid)]) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
    mid = (lo + hi) / 2;
  }
  if (lo <= first) return first;
  // A value above the last entry runs lo one past it.
  if (lo > last) lo = last;
  return RunStart(table, lo, first);
}

int ClassifyScoreMargin(int score, int threshold) {
  constexpr double kClear = 0.2459;
  constexpr double kClearer = 0.1666;
  const double a = score / 10000.0;
  const double b = threshold / 10000.0;
  if (a < 0 || a > 1 || b < 0 || b <= kClear || b > 1) return -1;
  if (a >= b) return 0;
  if (a >= kClear) return 1;
  if (a >= kClearer) return 2;
  return 3;
}

}  // namespace torven::imaging
