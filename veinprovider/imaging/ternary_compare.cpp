/*
 * Slides one picture over the other through a range of offsets and keeps the alignment with the
 * smallest weighted mismatch, scaled so that overlaps of different sizes compare fairly. The best
 * value so far is passed back as a limit, which lets later alignments stop early. Only the winner
 * has its vein pixels summed, and the score is its mismatch relative to that sum.
 */
#include "veinprovider/imaging/ternary_compare.h"

#include <algorithm>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/image_tables.h"

namespace torven::imaging {
namespace {

// Also the first limit: an alignment that reaches it is not taken.
constexpr std::int64_t kNoBest = 9999999;
constexpr int kMaxOffsetSpan = 1281;

bool PictureValid(const TernaryPicture& p) {
  return p.width >= 1 && p.width <= 640 && p.height >= 1 && p.height <= kPatternRows &&
         p.pixels.size() >= static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
}

// The difference is taken in 64 bits so that extreme ends cannot overflow, and the outer bounds
// keep the later offset arithmetic within int.
bool RangeValid(int first, int last) {
  return first <= last && static_cast<std::int64_t>(last) - first < kMaxOffsetSpan && first > -100000 && last < 100000;
}

int Weight(int row) { return 1 << PatternRowWeightExponent(row); }

// The part of B that meets A at offset (i, j).
struct Overlap {
  // Ends are exclusive; a count of zero or less means that the pictures do not meet.
  int first_column, end_column, first_row, end_row;
  int columns() const { return end_column - first_column; }
  int rows() const { return end_row - first_row; }
};

Overlap OverlapAt(const TernaryPicture& a, const TernaryPicture& b, int i, int j) {
  return {std::max(0, -i), std::min(b.width, a.width - i), std::max(0, -j), std::min(b.height, a.height - j)};
}

std::uint8_t At(const TernaryPicture& p, int x, int y) { return p.pixels[static_cast<std::size_t>(y) * p.width + x]; }

// Weighted count of vein-against-background pixels, abandoned (-1) once it
// reaches `limit`.
std::int64_t Mismatch(const TernaryPicture& a, const TernaryPicture& b, int i, int j, const Overlap& o,
                      std::int64_t limit) {
  std::int64_t raw = 0;
  for (int y = o.first_row; y < o.end_row; ++y) {
    const int a_weight = Weight(y + j);
    const int b_weight = Weight(y);
    for (int x = o.first_column; x < o.end_column; ++x) {
      const std::uint8_t pa = At(a, x + i, y + j);
      const std::uint8_t pb = At(b, x, y);
      // The weight is that of the row showing the vein, as in VeinSum, so the mismatch cannot
      // exceed the vein sum and the score stays within 10000. Undecided pixels add nothing.
      if (pa == kVein && pb == kBackground) raw += a_weight;
      if (pa == kBackground && pb == kVein) raw += b_weight;
    }
    // Giving up loses no winner: the overlap is never larger than the smaller width times the
    // smaller height, so scaling cannot bring the count below the limit.
    if (raw >= limit) return -1;
  }
  return raw;
}

// A pixel that is vein in both pictures counts twice, once with each row's weight.
std::int64_t VeinSum(const TernaryPicture& a, const TernaryPicture& b, int i, int j, const Overlap& o) {
  std::int64_t sum = 0;
  for (int y = o.first_row; y < o.end_row; ++y) {
    for (int x = o.first_column; x < o.end_column; ++x) {
      if (At(a, x + i, y + j) == kVein) sum += Weight(y + j);
      if (At(b, x, y) == kVein) sum += Weight(y);
    }
  }
  return sum;
}

}  // namespace

int CompareTernaryPatterns(const TernaryPicture& a, const TernaryPicture& b, const OffsetRange& offsets,
                           TernaryComparison& result) {
  if (!PictureValid(a) || !PictureValid(b) || !RangeValid(offsets.column_first, offsets.column_last) ||
      !RangeValid(offsets.row_first, offsets.row_last)) {
    return kBadArguments;
  }
  const std::int64_t min_rows = std::min(a.height, b.height);
  const std::int64_t min_columns = std::min(a.width, b.width);
  std::int64_t best = kNoBest;
  int best_i = 0, best_j = 0;
  bool found = false;
  for (int j = offsets.row_first; j <= offsets.row_last; ++j) {
    for (int i = offsets.column_first; i <= offsets.column_last; ++i) {
      const Overlap o = OverlapAt(a, b, i, j);
      if (o.columns() <= 0 || o.rows() <= 0) continue;
      const std::int64_t raw = Mismatch(a, b, i, j, o, best);
      if (raw < 0) continue;
      // For two 64 x 32 pictures overlapping in 32 x 32 pixels, a count of 100 becomes 32 x 100 x
      // 64 / 1024 = 200.
      const std::int64_t normalised = min_rows * raw * min_columns / (std::int64_t{o.columns()} * o.rows());
      // Strictly smaller, so ties keep the earliest offset, rows being the outer loop.
      if (normalised < best) best = normalised, best_i = i, best_j = j, found = true;
    }
  }
  TernaryComparison out;
  if (found) {
    const Overlap o = OverlapAt(a, b, best_i, best_j);
    out.column_offset = best_i;
    out.row_offset = best_j;
    out.vein_sum = VeinSum(a, b, best_i, best_j, o);
    // Undoes the scaling, up to rounding down: 1024 x 200 / 2048 = 100.
    out.mismatch = std::int64_t{o.columns()} * o.rows() * best / (min_columns * min_rows);
    out.score = out.vein_sum == 0 ? 10000 : static_cast<int>(out.mismatch * 10000 / out.vein_sum);
  }
  result = out;
  return out.score;
}

}  // namespace torven::imaging
