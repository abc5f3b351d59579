#include "veinprovider/imaging/feature_matching.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/mismatch_kernels.h"
#include "veinprovider/imaging/pattern_planes.h"

namespace torven::imaging {
namespace {

constexpr int kWordBits = 64;
constexpr std::uint64_t kInitialBest = 9999999;
constexpr int kScoreScale = 10000;

// Bits of columns first .. end - 1 of a word (column j is bit 63 - j).
std::uint64_t ColumnMask(int first, int end) {
  first = std::clamp(first, 0, kWordBits);
  end = std::clamp(end, 0, kWordBits);
  if (first >= end) return 0;
  const std::uint64_t from_first = first == kWordBits ? 0 : ~std::uint64_t{0} >> first;
  const std::uint64_t from_end = end == kWordBits ? 0 : ~std::uint64_t{0} >> end;
  return from_first & ~from_end;
}

std::uint64_t JoinWords(std::uint32_t high, std::uint32_t low) { return std::uint64_t{high} << 32 | low; }

// Probe columns h .. h + 63 as one word; columns outside the probe are 0.
std::uint64_t Window(const std::array<std::uint64_t, 2>& row, int h) {
  if (h <= -kWordBits || h >= 2 * kWordBits) return 0;
  if (h < 0) return row[0] >> -h;
  if (h == 0) return row[0];
  if (h < kWordBits) return row[0] << h | row[1] >> (kWordBits - h);
  if (h == kWordBits) return row[1];
  return row[1] << (h - kWordBits);
}

bool PlanesHold(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                int rows) {
  return vein.size() >= PlaneWords(width, rows) && background.size() >= PlaneWords(width, rows);
}

// The probe moved h columns, row by row.
void Shift(const ProbeRows& probe, int h, ShiftedProbe& out) {
  for (int r = 0; r < probe.rows; ++r) {
    out.vein[r] = Window(probe.vein[r], h);
    out.background[r] = Window(probe.background[r], h);
  }
}

struct RowSpan {
  int first = 0;  // probe row
  int end = 0;
};

// Probe rows that meet a reference row at row offset t.
RowSpan OverlapRows(const ProbeRows& probe, const ReferenceRows& reference, int t) {
  return {std::max(t, 0), std::min(probe.rows, reference.rows + t)};
}

// A run of offsets from `from` towards `to` in steps of `step`, the last
// step shortened so that `to` itself is visited.
struct Run {
  int from = 0, to = 0, step = 1;
  int Next(int v) const { return from <= to ? std::min(v + step, to) : std::max(v - step, to); }
};

// Column offsets run from 0 outward (downward first) when the range spans
// 0, else from the end nearer 0.
struct ColumnRuns {
  std::array<Run, 2> runs;
  int count = 1;
};
ColumnRuns ColumnOrder(const SearchRange& range) {
  assert(range.column_step > 0 && range.row_step > 0);
  if (range.column_max < 0) return {{{{range.column_max, range.column_min, range.column_step}}}, 1};
  if (range.column_min < 0) {
    return {{{{0, range.column_min, range.column_step}, {0, range.column_max, range.column_step}}}, 2};
  }
  return {{{{range.column_min, range.column_max, range.column_step}}}, 1};
}

PaddedReference Pad(const ReferenceRows& reference) {
  PaddedReference padded;
  for (std::size_t r = 0; r < kMatchRows; ++r) {
    padded.vein[r + kReferencePadding] = reference.vein[r];
    padded.background[r + kReferencePadding] = reference.background[r];
  }
  return padded;
}

// Overlapping columns at column offset h for a probe of width w and a
// reference of width l.
int OverlapColumns(int w, int l, int h) {
  const int c = std::min(w, l);
  const int o = h < 0 ? l + h - c : std::max(w, l) - l - h;
  return o >= 0 ? c : c + o;
}

// The score and vein count at the alignment found. The vein count is a
// mismatch sum too: each masked vein row against a row of all pixels
// (ones over the 32 rows, zero padding around them) counts its vein
// pixels with the row weight, over exactly the overlapping rows.
void Finish(const ProbeRows& probe, const ReferenceRows& reference, std::uint64_t area, Alignment& best) {
  const std::uint64_t m = static_cast<std::uint64_t>(std::min(probe.rows, reference.rows));
  const std::uint64_t c = static_cast<std::uint64_t>(std::min(probe.width, reference.width));
  best.mismatch = best.best * area / (m * c);
  const std::uint64_t mask = ColumnMask(-best.h, probe.width - best.h) & ColumnMask(0, reference.width);
  ShiftedProbe probe_veins;
  Shift(probe, best.h, probe_veins);
  PaddedReference reference_veins;
  for (std::size_t r = 0; r < kMatchRows; ++r) {
    probe_veins.vein[r] &= mask;
    probe_veins.background[r] = ~std::uint64_t{0};
    reference_veins.vein[r + kReferencePadding] = reference.vein[r] & mask;
    reference_veins.background[r + kReferencePadding] = ~std::uint64_t{0};
  }
  best.vein_count = SelectedMismatchKernel()(probe_veins, reference_veins, best.t);
  const std::uint64_t score = best.vein_count == 0 ? kScoreScale : best.mismatch * kScoreScale / best.vein_count;
  best.score = static_cast<int>(std::min<std::uint64_t>(kScoreScale, score));
}

// The best alignment over a range and the overlap area there, without the
// score: the cuts' first fits need only the normalised mismatch.
struct BestFit {
  Alignment alignment;
  std::uint64_t area = 0;
};
BestFit FindBestFit(const ProbeRows& probe, const ReferenceRows& reference, const SearchRange& range) {
  const std::uint64_t m = static_cast<std::uint64_t>(std::min(probe.rows, reference.rows));
  const std::uint64_t c = static_cast<std::uint64_t>(std::min(probe.width, reference.width));
  Alignment best;
  best.best = kInitialBest;
  std::uint64_t best_area = 0;
  ShiftedProbe shifted;
  const PaddedReference padded = Pad(reference);
  const MismatchKernel mismatch = SelectedMismatchKernel();
  const ColumnRuns columns = ColumnOrder(range);
  const Run row_run{range.row_min, range.row_max, range.row_step};
  for (int run = 0; run < columns.count; ++run) {
    const Run& column_run = columns.runs[static_cast<std::size_t>(run)];
    for (int h = column_run.from;; h = column_run.Next(h)) {
      const int overlap_columns = OverlapColumns(probe.width, reference.width, h);
      if (overlap_columns > 0) {
        Shift(probe, h, shifted);
        for (int t = row_run.from;; t = row_run.Next(t)) {
          const RowSpan rows = OverlapRows(probe, reference, t);
          if (rows.first < rows.end) {
            const std::uint64_t area =
                static_cast<std::uint64_t>(rows.end - rows.first) * static_cast<std::uint64_t>(overlap_columns);
            const std::uint64_t normalised = mismatch(shifted, padded, t) * m * c / area;
            if (normalised < best.best) {
              best.best = normalised;
              best.h = h;
              best.t = t;
              best_area = area;
            }
          }
          if (t == row_run.to) break;
        }
      }
      if (h == column_run.to) break;
    }
  }
  return {best, best_area};
}

}  // namespace

int ToProbeRows(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width, int rows,
                ProbeRows& out) {
  if (width < kMinPatternWidth || width > kMaxPatternWidth || rows != kMatchRows ||
      !PlanesHold(vein, background, width, rows)) {
    return kBadArguments;
  }
  const std::size_t stride = static_cast<std::size_t>((width + 31) / 32);
  const std::uint64_t second_mask = ColumnMask(0, width - kWordBits);
  auto row_words = [&](std::span<const std::uint32_t> plane, std::size_t r) {
    const std::uint32_t* w = plane.data() + r * stride;
    const std::uint64_t second = stride == 2 ? 0 : JoinWords(w[2], stride == 4 ? w[3] : 0);
    return std::array<std::uint64_t, 2>{JoinWords(w[0], w[1]), second & second_mask};
  };
  out.width = width;
  out.rows = rows;
  for (std::size_t r = 0; r < kMatchRows; ++r) {
    out.vein[r] = row_words(vein, r);
    out.background[r] = row_words(background, r);
  }
  return 0;
}

int ToReferenceRows(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                    int rows, ReferenceRows& out) {
  if (width != kCropWidth || rows != kMatchRows || !PlanesHold(vein, background, width, rows)) return kBadArguments;
  out.width = width;
  out.rows = rows;
  for (std::size_t r = 0; r < kMatchRows; ++r) {
    out.vein[r] = JoinWords(vein[2 * r], vein[2 * r + 1]);
    out.background[r] = JoinWords(background[2 * r], background[2 * r + 1]);
  }
  return 0;
}

ReferenceRows CutSubPattern(const ReferenceRows& reference, int first_column) {
  constexpr int kSubWidth = 32;
  const std::uint64_t keep = ColumnMask(0, kSubWidth);
  ReferenceRows cut;
  cut.width = kSubWidth;
  cut.rows = reference.rows;
  for (int r = 0; r < reference.rows; ++r) {
    cut.vein[r] = reference.vein[r] << first_column & keep;
    cut.background[r] = reference.background[r] << first_column & keep;
  }
  return cut;
}

Mismatch CountMismatch(const ProbeRows& probe, const ReferenceRows& reference, int h, int t) {
  const RowSpan rows = OverlapRows(probe, reference, t);
  if (rows.first >= rows.end) return {};
  ShiftedProbe shifted;
  Shift(probe, h, shifted);
  return {SelectedMismatchKernel()(shifted, Pad(reference), t), rows.end - rows.first};
}

Alignment SearchAlignment(const ProbeRows& probe, const ReferenceRows& reference, const SearchRange& range) {
  const BestFit fit = FindBestFit(probe, reference, range);
  Alignment best = fit.alignment;
  Finish(probe, reference, fit.area, best);
  return best;
}

int MatchVeinFeatures(std::span<const std::uint32_t> probe_vein, std::span<const std::uint32_t> probe_background,
                      int probe_width, int probe_rows, std::span<const std::uint32_t> reference_vein,
                      std::span<const std::uint32_t> reference_background, int reference_width, int reference_rows) {
  ProbeRows probe;
  ReferenceRows reference;
  if (ToProbeRows(probe_vein, probe_background, probe_width, probe_rows, probe) != 0 ||
      ToReferenceRows(reference_vein, reference_background, reference_width, reference_rows, reference) != 0) {
    return kBadArguments;
  }
  const int quarter = reference.width / 4;
  enum Cut { kLeft, kMiddle, kRight };
  const std::array<ReferenceRows, 3> cuts = {CutSubPattern(reference, 0), CutSubPattern(reference, quarter),
                                             CutSubPattern(reference, 2 * quarter)};

  const int f = (probe.width - reference.width) / 2;
  const Alignment coarse = SearchAlignment(probe, reference, {f - 12, f + 12, 2, -6, 6, 1});
  auto at = [&](Cut cut, int h, int t) { return FindBestFit(probe, cuts[cut], {h, h, 1, t, t, 1}).alignment; };
  auto around = [&](Cut cut, int h, int t) {
    return SearchAlignment(probe, cuts[cut], {h - 2, h + 2, 1, t - 2, t + 2, 1});
  };

  // Each cut's column at the coarse alignment; the one that fits best there
  // (ties: middle, left, right) is refined first and guides the others.
  const std::array<int, 3> column = {coarse.h, coarse.h + quarter, coarse.h + 2 * quarter};
  const std::array<std::uint64_t, 3> fit = {at(kLeft, column[kLeft], coarse.t).best,
                                            at(kMiddle, column[kMiddle], coarse.t).best,
                                            at(kRight, column[kRight], coarse.t).best};
  Cut picked = kMiddle;
  if (fit[kLeft] < fit[picked]) picked = kLeft;
  if (fit[kRight] < fit[picked]) picked = kRight;

  std::array<Alignment, 3> refined;
  refined[picked] = around(picked, column[picked], coarse.t);
  const Alignment& first = refined[picked];
  switch (picked) {
    case kMiddle:
      refined[kLeft] = around(kLeft, first.h - quarter, first.t);
      refined[kRight] = around(kRight, first.h + quarter, first.t);
      break;
    case kLeft:
      refined[kMiddle] = around(kMiddle, first.h + quarter, first.t);
      refined[kRight] = around(kRight, refined[kMiddle].h + quarter, refined[kMiddle].t);
      break;
    case kRight:
      refined[kMiddle] = around(kMiddle, first.h - quarter, first.t);
      refined[kLeft] = around(kLeft, refined[kMiddle].h - quarter, refined[kMiddle].t);
      break;
  }

  std::int64_t mismatch = 0;
  std::int64_t veins = 0;
  for (const Alignment& a : refined) {
    mismatch += static_cast<std::int64_t>(a.mismatch);
    veins += static_cast<std::int64_t>(a.vein_count);
  }
  const std::int64_t pooled = veins == 0 ? kScoreScale : mismatch * kScoreScale / veins;
  return static_cast<int>(std::min<std::int64_t>(coarse.score, pooled));
}

}  // namespace torven::imaging
