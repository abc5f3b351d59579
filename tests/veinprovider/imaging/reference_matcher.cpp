/*
 * Matches two ternary patterns by visiting their pixels one by one; a lower score means a closer
 * match. ReferenceMatch first searches for the whole reference in the probe, then refines three
 * 32-column cuts of it near that place, one after another. ReferenceSearch counts the mismatch at
 * each shift and keeps the first with the lowest normalised value, so the order from ColumnOrder
 * and Run decides ties.
 */
#include "tests/veinprovider/imaging/reference_matcher.h"

#include <algorithm>

namespace torven::imaging::testing {
namespace {

std::uint64_t Weight(int row) {
  if (row < 4 || row >= 28) return 1;
  if (row < 8 || row >= 24) return 2;
  return 4;
}

// from, from +- step, ..., to (the last step shortened).
std::vector<int> Run(int from, int to, int step) {
  // The end is added once, after the loop: 0 to 5 by 2 gives 0, 2, 4, 5. The step must be
  // positive.
  std::vector<int> values;
  if (from <= to) {
    for (int v = from; v < to; v += step) values.push_back(v);
  } else {
    for (int v = from; v > to; v -= step) values.push_back(v);
  }
  values.push_back(to);
  return values;
}

std::vector<int> ColumnOrder(int hmin, int hmax, int hs) {
  if (hmax < 0) return Run(hmax, hmin, hs);
  if (hmin >= 0) return Run(hmin, hmax, hs);
  // Zero outwards on each side: -4 to 3 by 2 gives 0, -2, -4, 0, 2, 3. The second 0 changes
  // nothing, as a tie keeps the earlier shift.
  std::vector<int> order = Run(0, hmin, hs);
  for (int h : Run(0, hmax, hs)) order.push_back(h);
  return order;
}

PixelPattern Columns(const PixelPattern& pattern, int first, int count) {
  PixelPattern cut{count, pattern.rows, std::vector<bool>(static_cast<std::size_t>(count * pattern.rows)),
                   std::vector<bool>(static_cast<std::size_t>(count * pattern.rows))};
  for (int r = 0; r < pattern.rows; ++r) {
    for (int c = 0; c < count; ++c) {
      cut.vein[cut.Index(r, c)] = pattern.Vein(r, first + c);
      cut.background[cut.Index(r, c)] = pattern.Background(r, first + c);
    }
  }
  return cut;
}

}  // namespace

PixelPattern FromPlanes(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                        int rows) {
  const int words = (width + 31) / 32;
  PixelPattern p{width, rows, std::vector<bool>(static_cast<std::size_t>(width * rows)),
                 std::vector<bool>(static_cast<std::size_t>(width * rows))};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < width; ++c) {
      const std::size_t word = static_cast<std::size_t>(r * words + c / 32);
      const std::uint32_t bit = 1u << (31 - c % 32);
      p.vein[p.Index(r, c)] = (vein[word] & bit) != 0;
      p.background[p.Index(r, c)] = (background[word] & bit) != 0;
    }
  }
  return p;
}

ReferenceCount ReferenceCountMismatch(const PixelPattern& probe, const PixelPattern& reference, int h, int t) {
  ReferenceCount count;
  for (int pr = std::max(t, 0); pr < std::min(probe.rows, reference.rows + t); ++pr) {
    const int rr = pr - t;
    ++count.rows;
    for (int j = 0; j < reference.width; ++j) {
      // A mismatch weighs by the row of the vein pixel in its own pattern. Columns beyond the
      // probe read as neither vein nor background and add nothing.
      if (probe.Vein(pr, j + h) && reference.Background(rr, j)) count.raw += Weight(pr);
      if (probe.Background(pr, j + h) && reference.Vein(rr, j)) count.raw += Weight(rr);
    }
  }
  return count;
}

ReferenceAlignment ReferenceSearch(const PixelPattern& probe, const PixelPattern& reference, int hmin, int hmax,
                                   int hs, int vmin, int vmax, int vs) {
  const int w = probe.width, l = reference.width;
  const std::uint64_t m = static_cast<std::uint64_t>(std::min(probe.rows, reference.rows));
  const std::uint64_t c = static_cast<std::uint64_t>(std::min(w, l));
  ReferenceAlignment best;
  best.best = 9999999;
  std::uint64_t best_area = 0;
  for (int h : ColumnOrder(hmin, hmax, hs)) {
    for (int t : Run(vmin, vmax, vs)) {
      const ReferenceCount count = ReferenceCountMismatch(probe, reference, h, t);
      const int o = h < 0 ? l + h - static_cast<int>(c) : std::max(w, l) - l - h;
      // Columns in the overlap: a probe of 80 and a reference of 64 at h = 20 give o = -4 and k =
      // 60.
      const int k = o >= 0 ? static_cast<int>(c) : static_cast<int>(c) + o;
      const std::uint64_t area = static_cast<std::uint64_t>(count.rows) * static_cast<std::uint64_t>(k);
      // Scales the count up to a full overlap, so 901 over an area of 1800 out of 2048 becomes
      // 1025. The shift must leave some overlap, as the area divides.
      const std::uint64_t normalised = count.raw * m * c / area;
      if (normalised < best.best) {
        best.best = normalised;
        best.h = h;
        best.t = t;
        best_area = area;
      }
    }
  }
  // Undoes the scaling with a second rounding down: 1025 comes back as 900, not 901, and a matcher
  // compared bit for bit has to round alike.
  best.mismatch = best.best * best_area / (m * c);
  const int h = best.h, t = best.t;
  for (int pr = std::max(t, 0); pr < std::min(probe.rows, reference.rows + t); ++pr) {
    for (int pc = std::max(h, 0); pc < std::min(w, h + l); ++pc) best.vein_count += probe.Vein(pr, pc) ? Weight(pr) : 0;
  }
  for (int rr = std::max(-t, 0); rr < std::min(reference.rows, probe.rows - t); ++rr) {
    for (int rc = std::max(-h, 0); rc < std::min(l, w - h); ++rc) {
      best.vein_count += reference.Vein(rr, rc) ? Weight(rr) : 0;
    }
  }
  best.score = best.vein_count == 0
                   ? 10000
                   : static_cast<int>(std::min<std::uint64_t>(10000, best.mismatch * 10000 / best.vein_count));
  return best;
}

int ReferenceMatch(const PixelPattern& probe, const PixelPattern& reference) {
  const int l = reference.width;
  // The cuts overlap by half; l / 4 and l / 2 below match their starts at 16 and 32 only for a
  // reference 64 columns wide.
  const PixelPattern left = Columns(reference, 0, 32), middle = Columns(reference, 16, 32),
                     right = Columns(reference, 32, 32);
  const int f = (probe.width - l) / 2;
  const ReferenceAlignment coarse = ReferenceSearch(probe, reference, f - 12, f + 12, 2, -6, 6, 1);
  const int H = coarse.h, V = coarse.t;
  // Equal ends make each search a single shift: the cuts are judged at the coarse place to choose
  // which to refine first.
  const std::uint64_t fit_left = ReferenceSearch(probe, left, H, H, 1, V, V, 1).best;
  const std::uint64_t fit_middle = ReferenceSearch(probe, middle, H + l / 4, H + l / 4, 1, V, V, 1).best;
  const std::uint64_t fit_right = ReferenceSearch(probe, right, H + l / 2, H + l / 2, 1, V, V, 1).best;
  auto refine = [&](const PixelPattern& cut, int h, int t) { return ReferenceSearch(probe, cut, h - 2, h + 2, 1, t - 2, t + 2, 1); };
  ReferenceAlignment a, b, d;  // left, middle, right
  if (fit_middle <= fit_left && fit_middle <= fit_right) {
    b = refine(middle, H + l / 4, V);
    a = refine(left, b.h - l / 4, b.t);
    d = refine(right, b.h + l / 4, b.t);
  } else if (fit_left <= fit_right) {
    // Each later cut starts from its refined neighbour, so with two columns of play a step the
    // right cut can end six columns from the coarse place.
    a = refine(left, H, V);
    b = refine(middle, a.h + l / 4, a.t);
    d = refine(right, b.h + l / 4, b.t);
  } else {
    d = refine(right, H + l / 2, V);
    b = refine(middle, d.h - l / 4, d.t);
    a = refine(left, b.h - l / 4, b.t);
  }
  const std::int64_t veins = static_cast<std::int64_t>(a.vein_count + b.vein_count + d.vein_count);
  const std::int64_t mismatch = static_cast<std::int64_t>(a.mismatch + b.mismatch + d.mismatch);
  const std::int64_t pooled = veins == 0 ? 10000 : mismatch * 10000 / veins;
  return static_cast<int>(std::min<std::int64_t>(coarse.score, pooled));
}

}  // namespace torven::imaging::testing
