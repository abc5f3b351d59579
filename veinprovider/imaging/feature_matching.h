// Feature matching: how far two vein patterns disagree, as a mismatch score
// 0..10000 (lower is more alike).
//
// At one alignment the mismatch counts pixels where one pattern shows vein
// and the other background, central rows weighing more than edge rows; it
// is normalised by the overlap. A coarse search over column and row offsets
// finds the best alignment of the whole 64-column reference; three 32-column
// cuts of it (left, middle, right) are then refined around that alignment,
// which follows a finger that bent or stretched a little. The score divides
// the mismatch at the best alignment by the vein pixels both patterns show
// in the overlap.
//
// Rows are held as 64-bit words (bit 63 the leftmost column), so an
// alignment costs two AND-and-count operations a row and no pixel loop runs.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "veinprovider/imaging/mismatch_kernels.h"

namespace torven::imaging {

inline constexpr int kMatchRows = 32;

// A probe pattern (64..128 columns) as two words a row; columns past the
// width are 0.
struct ProbeRows {
  int width = 0;
  int rows = 0;
  ProbeWords words;
};

// A reference pattern of 64 columns, or a 32-column cut of one (in the
// upper half of each word).
struct ReferenceRows {
  int width = 0;
  int rows = 0;
  std::array<std::uint64_t, kMatchRows> vein{};
  std::array<std::uint64_t, kMatchRows> background{};
};

// Converts planes (layout of pattern_planes.h). Return 0, or -1 (output
// untouched) for a probe outside 64..128 x 32, a reference other than
// 64 x 32, or short planes.
int ToProbeRows(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width, int rows,
                ProbeRows& out);
int ToReferenceRows(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                    int rows, ReferenceRows& out);
// Columns first .. first + 31 of a 64-column reference, moved to 0..31.
ReferenceRows CutSubPattern(const ReferenceRows& reference, int first_column);

// Weighted mismatch with the probe moved h columns and t rows: reference
// column j meets probe column j + h, reference row i probe row i + t.
struct Mismatch {
  std::uint64_t raw = 0;
  int rows = 0;  // overlapping rows
};
Mismatch CountMismatch(const ProbeRows& probe, const ReferenceRows& reference, int h, int t);

struct SearchRange {
  int column_min = 0, column_max = 0, column_step = 1;
  int row_min = 0, row_max = 0, row_step = 1;
};

// The best alignment over a range and its score. Columns are visited from 0
// outward (down to the minimum first, then up to the maximum) when the
// range spans 0, else from the end nearer 0; rows upward; a later
// alignment replaces the best only when strictly lower.
struct Alignment {
  int h = 0;
  int t = 0;
  std::uint64_t best = 0;        // normalised mismatch
  std::uint64_t mismatch = 0;    // raw mismatch at the best alignment
  std::uint64_t vein_count = 0;  // weighted vein pixels in the overlap
  int score = 0;                 // 0..10000
};
Alignment SearchAlignment(const ProbeRows& probe, const ReferenceRows& reference, const SearchRange& range);

// A probe made ready once for many references (an identification): its
// rows, and its rows already moved to every column offset a match can
// reach. Read-only once prepared, so several threads may match with one.
// About 36 KB.
class MatchProbe {
 public:
  const ProbeRows& rows() const { return rows_; }
  // The probe moved h columns, or nullptr for an offset no match reaches.
  const ShiftedProbe* MovedBy(int h) const;

 private:
  friend int PrepareMatchProbe(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background,
                               int width, int rows, MatchProbe& out);
  // A match reaches the coarse search's offsets (12 either side of the
  // probe's centre) and the cuts' refinements: a cut sits up to 32 columns
  // right of the coarse alignment, and each is refined 2 columns either
  // side of one refined before it, three in a chain.
  static constexpr int kFirstOffset = -12 - 3 * 2;
  static constexpr int kLastOffset = 12 + 32 + 3 * 2;
  ProbeRows rows_;
  int centre_ = 0;
  std::array<ShiftedProbe, kLastOffset - kFirstOffset + 1> moved_;
};

// Returns 0, or -1 (kBadArguments, output untouched) for a probe outside
// 64..128 x 32 or short planes.
int PrepareMatchProbe(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                      int rows, MatchProbe& out);

// The same score as MatchVeinFeatures with the probe's planes; -1 for a
// probe never prepared, or a reference other than 64 x 32 or short planes.
int MatchVeinFeatures(const MatchProbe& probe, std::span<const std::uint32_t> reference_vein,
                      std::span<const std::uint32_t> reference_background, int reference_width, int reference_rows);

// The mismatch score of a probe (64..128 x 32) against a reference (64 x
// 32), 0..10000; -1 for sizes outside these or short planes.
int MatchVeinFeatures(std::span<const std::uint32_t> probe_vein, std::span<const std::uint32_t> probe_background,
                      int probe_width, int probe_rows, std::span<const std::uint32_t> reference_vein,
                      std::span<const std::uint32_t> reference_background, int reference_width, int reference_rows);

}  // namespace torven::imaging
