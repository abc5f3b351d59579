#include "veinprovider/imaging/feature_matching.h"

#include <algorithm>
#include <bit>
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

bool PlanesHold(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                int rows) {
  return vein.size() >= PlaneWords(width, rows) && background.size() >= PlaneWords(width, rows);
}

// The probe as a search reads it: its rows, and when it was prepared, its
// rows already moved to the offsets a match reaches.
struct ProbeSource {
  const ProbeRows& rows;
  const MatchProbe* prepared = nullptr;

  const ShiftedProbe& MovedBy(int h, const MismatchKernel& kernel, ShiftedProbe& scratch) const {
    if (prepared != nullptr) {
      if (const ShiftedProbe* moved = prepared->MovedBy(h)) return *moved;
    }
    kernel.shift(rows.words, h, scratch);
    return scratch;
  }
};

// A reference as the kernels read it.
struct PaddedPattern {
  int width = 0;
  int rows = 0;
  PaddedReference padded;
};

struct RowSpan {
  int first = 0;  // probe row
  int end = 0;
};

// Probe rows that meet a reference row at row offset t.
RowSpan OverlapRows(int probe_rows, int reference_rows, int t) {
  return {std::max(t, 0), std::min(probe_rows, reference_rows + t)};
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

PaddedPattern Pad(const ReferenceRows& reference) {
  PaddedPattern out;
  out.width = reference.width;
  out.rows = reference.rows;
  for (std::size_t r = 0; r < kMatchRows; ++r) {
    out.padded.vein[r + kReferencePadding] = reference.vein[r];
    out.padded.background[r + kReferencePadding] = reference.background[r];
  }
  return out;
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
void Finish(const ProbeSource& probe, const PaddedPattern& reference, std::uint64_t area, const MismatchKernel& kernel,
            Alignment& best) {
  const std::uint64_t m = static_cast<std::uint64_t>(std::min(probe.rows.rows, reference.rows));
  const std::uint64_t c = static_cast<std::uint64_t>(std::min(probe.rows.width, reference.width));
  best.mismatch = best.best * area / (m * c);
  const std::uint64_t mask = ColumnMask(-best.h, probe.rows.width - best.h) & ColumnMask(0, reference.width);
  ShiftedProbe scratch;
  const ShiftedProbe& moved = probe.MovedBy(best.h, kernel, scratch);
  ShiftedProbe probe_veins;
  PaddedReference reference_veins;
  for (std::size_t r = 0; r < kMatchRows; ++r) {
    probe_veins.vein[r] = moved.vein[r] & mask;
    probe_veins.background[r] = ~std::uint64_t{0};
    reference_veins.vein[r + kReferencePadding] = reference.padded.vein[r + kReferencePadding] & mask;
    reference_veins.background[r + kReferencePadding] = ~std::uint64_t{0};
  }
  best.vein_count = kernel(probe_veins, reference_veins, best.t);
  const std::uint64_t score = best.vein_count == 0 ? kScoreScale : best.mismatch * kScoreScale / best.vein_count;
  best.score = static_cast<int>(std::min<std::uint64_t>(kScoreScale, score));
}

// The best alignment over a range and the overlap area there, without the
// score: the cuts' first fits need only the normalised mismatch.
struct BestFit {
  Alignment alignment;
  std::uint64_t area = 0;
};

// Row offsets of a search in visiting order, each with the rows that
// overlap there; offsets without overlap are left out.
struct RowOffsets {
  std::array<RowOffset, 2 * kReferencePadding + 1> offsets;
  std::size_t count = 0;
  std::span<const RowOffset> View() const { return std::span(offsets).first(count); }
};
RowOffsets RowOffsetsOf(const SearchRange& range, int probe_rows, int reference_rows) {
  assert(range.row_min >= -kReferencePadding && range.row_max <= kReferencePadding);
  RowOffsets out;
  const Run run{range.row_min, range.row_max, range.row_step};
  for (int t = run.from;; t = run.Next(t)) {
    const RowSpan rows = OverlapRows(probe_rows, reference_rows, t);
    if (rows.first < rows.end) out.offsets[out.count++] = {t, static_cast<std::uint64_t>(rows.end - rows.first)};
    if (t == run.to) break;
  }
  return out;
}

// The kernels compare raw x m x c with best x area, m x c being 32 x 64 or
// 32 x 32 (the readers let through 32 rows only, probes of at least 64
// columns, references of 64 and cuts of 32): a power of two.
BestFit FindBestFit(const ProbeSource& probe, const PaddedPattern& reference, const SearchRange& range,
                    const MismatchKernel& kernel) {
  const std::uint64_t m = static_cast<std::uint64_t>(std::min(probe.rows.rows, reference.rows));
  const std::uint64_t c = static_cast<std::uint64_t>(std::min(probe.rows.width, reference.width));
  assert(std::has_single_bit(m * c));
  const int mc_bits = std::countr_zero(m * c);
  const RowOffsets rows = RowOffsetsOf(range, probe.rows.rows, reference.rows);
  SearchBest best{kInitialBest, 0, 0, 0};
  ShiftedProbe scratch;
  const ColumnRuns columns = ColumnOrder(range);
  for (int run = 0; run < columns.count; ++run) {
    const Run& column_run = columns.runs[static_cast<std::size_t>(run)];
    for (int h = column_run.from;; h = column_run.Next(h)) {
      const int overlap_columns = OverlapColumns(probe.rows.width, reference.width, h);
      if (overlap_columns > 0) {
        kernel.count_column(probe.MovedBy(h, kernel, scratch), reference.padded, rows.View(), h,
                            static_cast<std::uint64_t>(overlap_columns), mc_bits, best);
      }
      if (h == column_run.to) break;
    }
  }
  BestFit fit;
  fit.alignment.h = best.h;
  fit.alignment.t = best.t;
  fit.alignment.best = best.normalised;
  fit.area = best.area;
  return fit;
}

// The score of a probe against a 64-column reference.
int Match(const ProbeSource& probe, const ReferenceRows& reference_rows) {
  const MismatchKernel& kernel = SelectedMismatchKernel();
  const int quarter = reference_rows.width / 4;
  enum Cut { kLeft, kMiddle, kRight };
  const PaddedPattern reference = Pad(reference_rows);
  const std::array<PaddedPattern, 3> cuts = {Pad(CutSubPattern(reference_rows, 0)),
                                             Pad(CutSubPattern(reference_rows, quarter)),
                                             Pad(CutSubPattern(reference_rows, 2 * quarter))};
  auto search = [&](const PaddedPattern& pattern, const SearchRange& range) {
    const BestFit fit = FindBestFit(probe, pattern, range, kernel);
    Alignment best = fit.alignment;
    Finish(probe, pattern, fit.area, kernel, best);
    return best;
  };

  const int f = (probe.rows.width - reference.width) / 2;
  const Alignment coarse = search(reference, {f - 12, f + 12, 2, -6, 6, 1});
  auto at = [&](Cut cut, int h, int t) { return FindBestFit(probe, cuts[cut], {h, h, 1, t, t, 1}, kernel).alignment; };
  auto around = [&](Cut cut, int h, int t) { return search(cuts[cut], {h - 2, h + 2, 1, t - 2, t + 2, 1}); };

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

}  // namespace

int ToProbeRows(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width, int rows,
                ProbeRows& out) {
  if (width < kMinPatternWidth || width > kMaxPatternWidth || rows != kMatchRows ||
      !PlanesHold(vein, background, width, rows)) {
    return kBadArguments;
  }
  const std::size_t stride = static_cast<std::size_t>((width + 31) / 32);
  const std::uint64_t second_mask = ColumnMask(0, width - kWordBits);
  auto to_words = [&](std::span<const std::uint32_t> plane,
                      std::array<std::array<std::uint64_t, kKernelRows>, 2>& words) {
    for (std::size_t r = 0; r < kMatchRows; ++r) {
      const std::uint32_t* w = plane.data() + r * stride;
      words[0][r] = JoinWords(w[0], w[1]);
      words[1][r] = stride == 2 ? 0 : JoinWords(w[2], stride == 4 ? w[3] : 0) & second_mask;
    }
  };
  out.width = width;
  out.rows = rows;
  to_words(vein, out.words.vein);
  to_words(background, out.words.background);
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
  const RowSpan rows = OverlapRows(probe.rows, reference.rows, t);
  if (rows.first >= rows.end) return {};
  const MismatchKernel& kernel = SelectedMismatchKernel();
  ShiftedProbe shifted;
  kernel.shift(probe.words, h, shifted);
  return {kernel(shifted, Pad(reference).padded, t), rows.end - rows.first};
}

Alignment SearchAlignment(const ProbeRows& probe, const ReferenceRows& reference, const SearchRange& range) {
  const MismatchKernel& kernel = SelectedMismatchKernel();
  const ProbeSource source{probe};
  const PaddedPattern padded = Pad(reference);
  const BestFit fit = FindBestFit(source, padded, range, kernel);
  Alignment best = fit.alignment;
  Finish(source, padded, fit.area, kernel, best);
  return best;
}

const ShiftedProbe* MatchProbe::MovedBy(int h) const {
  const int index = h - centre_ - kFirstOffset;
  if (index < 0 || index >= static_cast<int>(moved_.size())) return nullptr;
  return &moved_[static_cast<std::size_t>(index)];
}

int PrepareMatchProbe(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                      int rows, MatchProbe& out) {
  ProbeRows probe;
  if (ToProbeRows(vein, background, width, rows, probe) != 0) return kBadArguments;
  const MismatchKernel& kernel = SelectedMismatchKernel();
  out.rows_ = probe;
  out.centre_ = (width - kCropWidth) / 2;
  for (std::size_t i = 0; i < out.moved_.size(); ++i) {
    kernel.shift(probe.words, out.centre_ + MatchProbe::kFirstOffset + static_cast<int>(i), out.moved_[i]);
  }
  return 0;
}

int MatchVeinFeatures(const MatchProbe& probe, std::span<const std::uint32_t> reference_vein,
                      std::span<const std::uint32_t> reference_background, int reference_width, int reference_rows) {
  ReferenceRows reference;
  if (probe.rows().width == 0 ||
      ToReferenceRows(reference_vein, reference_background, reference_width, reference_rows, reference) != 0) {
    return kBadArguments;
  }
  return Match({probe.rows(), &probe}, reference);
}

int MatchVeinFeatures(std::span<const std::uint32_t> probe_vein, std::span<const std::uint32_t> probe_background,
                      int probe_width, int probe_rows, std::span<const std::uint32_t> reference_vein,
                      std::span<const std::uint32_t> reference_background, int reference_width, int reference_rows) {
  MatchProbe probe;
  if (PrepareMatchProbe(probe_vein, probe_background, probe_width, probe_rows, probe) != 0) return kBadArguments;
  return MatchVeinFeatures(probe, reference_vein, reference_background, reference_width, reference_rows);
}

}  // namespace torven::imaging
