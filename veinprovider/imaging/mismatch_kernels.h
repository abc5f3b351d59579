// The matcher's innermost loops: the weighted mismatch of one alignment,
// two AND-and-count operations per row, and the probe's rows moved to a
// column offset. A match runs the count about 250 times, so both come in
// builds for several instruction sets (AVX-512 with its population count,
// AVX2, the population count instruction, portable) that give the same
// results; the best one the processor runs is picked once per process.
//
// The reference is held with 32 zero rows above and below it, so every
// row offset -32..32 reads inside the rows and rows outside the overlap
// add nothing: no row range is worked out per alignment.
//
// A search only needs to know whether an alignment beats the best so far,
// and the sum only grows row by row, so the count takes a bound and stops
// once its partial sum reaches it. It adds the central rows (which weigh
// most) first, so that a poor alignment reaches the bound soonest.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>

namespace torven::imaging {

inline constexpr int kKernelRows = 32;
inline constexpr int kReferencePadding = 32;

// A probe's rows as two words each (columns 0-63 and 64-127, bit 63 the
// leftmost), the first words of all rows side by side, then the second
// words, so that a block of rows moves at once.
struct ProbeWords {
  alignas(64) std::array<std::array<std::uint64_t, kKernelRows>, 2> vein{};
  alignas(64) std::array<std::array<std::uint64_t, kKernelRows>, 2> background{};
};

// Probe rows moved to the alignment's columns (bit 63 the leftmost).
struct ShiftedProbe {
  alignas(64) std::array<std::uint64_t, kKernelRows> vein;
  alignas(64) std::array<std::uint64_t, kKernelRows> background;
};

// Reference row i at index i + 32; the padding rows stay zero.
struct PaddedReference {
  alignas(64) std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> vein{};
  alignas(64) std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> background{};
};

// Row weights as shifts (central rows count four times, edge rows once),
// padded like the reference.
extern const std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> kPaddedRowShift;

inline constexpr std::uint64_t kNoBound = std::numeric_limits<std::uint64_t>::max();

// The sum over probe rows r of popcount(probe vein & reference background
// of row r - t) weighted by row r, plus popcount(probe background &
// reference vein) weighted by row r - t. Requires -32 <= t <= 32. The
// result is the exact sum when that is below `bound`, else a partial sum
// at or above `bound`.
using CountKernel = std::uint64_t (*)(const ShiftedProbe& probe, const PaddedReference& reference, int t,
                                      std::uint64_t bound);
// The probe moved h columns: output column j shows probe column j + h, and
// columns outside the probe are 0.
using ShiftKernel = void (*)(const ProbeWords& probe, int h, ShiftedProbe& out);

// A row offset of a search and the number of rows that overlap there.
struct RowOffset {
  int t;
  std::uint64_t rows;
};

// The best alignment of a search so far: its normalised mismatch (raw x m
// x c / area, m x c = 2^mc_bits), overlap area and offsets.
struct SearchBest {
  std::uint64_t normalised = 0;
  std::uint64_t area = 0;
  int h = 0;
  int t = 0;
};

// Counts the alignments of one column offset h (with `columns` overlapping
// columns) at the row offsets in their order; one replaces `best` only when
// its normalised mismatch is strictly lower. Counting the whole column in
// one call keeps the probe's rows in registers from row offset to row
// offset.
using ColumnKernel = void (*)(const ShiftedProbe& probe, const PaddedReference& reference,
                              std::span<const RowOffset> offsets, int h, std::uint64_t columns, int mc_bits,
                              SearchBest& best);

// One instruction set's build of the loops.
struct MismatchKernel {
  const char* name;
  CountKernel count;
  ShiftKernel shift;
  ColumnKernel count_column;

  std::uint64_t operator()(const ShiftedProbe& probe, const PaddedReference& reference, int t,
                           std::uint64_t bound = kNoBound) const {
    return count(probe, reference, t, bound);
  }
  bool operator==(const MismatchKernel&) const = default;
};

// The build in use: the fastest this processor runs, unless a test forces
// another (forced_mismatch_kernel.h).
const MismatchKernel& SelectedMismatchKernel();
// Every build this processor runs, fastest first, the portable one last,
// so that tests can hold them to the same results.
std::span<const MismatchKernel> AvailableMismatchKernels();

}  // namespace torven::imaging
