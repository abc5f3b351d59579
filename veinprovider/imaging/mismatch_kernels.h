// The matcher's innermost loop: the weighted mismatch of one alignment,
// two AND-and-count operations per row. It runs about 250 times a match,
// so it comes in three builds (AVX2, population count instruction,
// portable) that give the same sum; the best one the processor runs is
// picked once per process.
//
// The reference is held with 32 zero rows above and below it, so every
// row offset -32..32 reads inside the rows and rows outside the overlap
// add nothing: no row range is worked out per alignment.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace torven::imaging {

inline constexpr int kKernelRows = 32;
inline constexpr int kReferencePadding = 32;

// Probe rows moved to the alignment's columns (bit 63 the leftmost).
struct ShiftedProbe {
  alignas(32) std::array<std::uint64_t, kKernelRows> vein;
  alignas(32) std::array<std::uint64_t, kKernelRows> background;
};

// Reference row i at index i + 32; the padding rows stay zero.
struct PaddedReference {
  alignas(32) std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> vein{};
  alignas(32) std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> background{};
};

// Row weights as shifts (central rows count four times, edge rows once),
// padded like the reference.
extern const std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> kPaddedRowShift;

// The sum over probe rows r of popcount(probe vein & reference background
// of row r - t) weighted by row r, plus popcount(probe background &
// reference vein) weighted by row r - t. Requires -32 <= t <= 32.
using MismatchKernel = std::uint64_t (*)(const ShiftedProbe& probe, const PaddedReference& reference, int t);

// The fastest kernel this processor runs (probed once, then cached).
MismatchKernel SelectedMismatchKernel();
// Every kernel this processor runs, so that tests can hold them to the
// same sums.
std::span<const MismatchKernel> AvailableMismatchKernels();

}  // namespace torven::imaging
