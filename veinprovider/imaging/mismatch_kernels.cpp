#include "veinprovider/imaging/mismatch_kernels.h"

#include <immintrin.h>

#include <cassert>
#include <vector>

namespace torven::imaging {
namespace {

constexpr std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> PadShifts() {
  std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> shifts{};
  for (int r = 0; r < kKernelRows; ++r) {
    const bool edge = r < 4 || r >= 28;
    const bool near_edge = r < 8 || r >= 24;
    shifts[static_cast<std::size_t>(r + kReferencePadding)] = edge ? 0 : near_edge ? 1 : 2;
  }
  return shifts;
}

std::size_t ReferenceBase(int t) {
  assert(t >= -kReferencePadding && t <= kReferencePadding);
  return static_cast<std::size_t>(kReferencePadding - t);
}

inline __attribute__((always_inline)) std::uint64_t ScalarMismatch(const ShiftedProbe& probe,
                                                                   const PaddedReference& reference, int t) {
  const std::size_t base = ReferenceBase(t);
  std::uint64_t raw = 0;
  for (std::size_t r = 0; r < kKernelRows; ++r) {
    const std::size_t i = base + r;
    raw += static_cast<std::uint64_t>(__builtin_popcountll(probe.vein[r] & reference.background[i]))
           << kPaddedRowShift[kReferencePadding + r];
    raw += static_cast<std::uint64_t>(__builtin_popcountll(probe.background[r] & reference.vein[i]))
           << kPaddedRowShift[i];
  }
  return raw;
}

std::uint64_t PortableMismatch(const ShiftedProbe& probe, const PaddedReference& reference, int t) {
  return ScalarMismatch(probe, reference, t);
}

__attribute__((target("popcnt"))) std::uint64_t PopcntMismatch(const ShiftedProbe& probe,
                                                               const PaddedReference& reference, int t) {
  return ScalarMismatch(probe, reference, t);
}

__attribute__((target("avx2"))) inline __m256i Load(const std::uint64_t* words) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

// Bit counts of each byte, by looking up both nibbles.
__attribute__((target("avx2"))) inline __m256i ByteCounts(__m256i v) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                         2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(v, nibble));
  const __m256i high = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  return _mm256_add_epi8(low, high);
}

// Four rows a step. A byte's count (at most 8) shifted by its row's weight
// (at most 2) stays within the byte, and the two terms add up to at most
// 64, so both are summed before the bytes are added across.
__attribute__((target("avx2"))) std::uint64_t Avx2Mismatch(const ShiftedProbe& probe,
                                                           const PaddedReference& reference, int t) {
  const std::size_t base = ReferenceBase(t);
  __m256i total = _mm256_setzero_si256();
  for (std::size_t r = 0; r < kKernelRows; r += 4) {
    const std::size_t i = base + r;
    const __m256i vein_on_background = _mm256_sllv_epi64(
        ByteCounts(_mm256_and_si256(Load(&probe.vein[r]), Load(&reference.background[i]))),
        Load(&kPaddedRowShift[kReferencePadding + r]));
    const __m256i background_on_vein =
        _mm256_sllv_epi64(ByteCounts(_mm256_and_si256(Load(&probe.background[r]), Load(&reference.vein[i]))),
                          Load(&kPaddedRowShift[i]));
    total = _mm256_add_epi64(
        total, _mm256_sad_epu8(_mm256_add_epi8(vein_on_background, background_on_vein), _mm256_setzero_si256()));
  }
  alignas(32) std::array<std::uint64_t, 4> lanes;
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data()), total);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

std::vector<MismatchKernel> ProbeKernels() {
  __builtin_cpu_init();
  std::vector<MismatchKernel> kernels;
  if (__builtin_cpu_supports("avx2")) kernels.push_back(Avx2Mismatch);
  if (__builtin_cpu_supports("popcnt")) kernels.push_back(PopcntMismatch);
  kernels.push_back(PortableMismatch);
  return kernels;
}

const std::vector<MismatchKernel>& Kernels() {
  static const std::vector<MismatchKernel> kernels = ProbeKernels();
  return kernels;
}

}  // namespace

const std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> kPaddedRowShift = PadShifts();

MismatchKernel SelectedMismatchKernel() {
  static const MismatchKernel selected = Kernels().front();
  return selected;
}

std::span<const MismatchKernel> AvailableMismatchKernels() { return Kernels(); }

}  // namespace torven::imaging
