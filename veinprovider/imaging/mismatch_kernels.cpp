#include "veinprovider/imaging/mismatch_kernels.h"

#include <immintrin.h>

#include <atomic>
#include <cassert>
#include <vector>

#include "veinprovider/imaging/forced_mismatch_kernel.h"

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

// Rows are counted in blocks of eight, the central ones (weight 4) first.
// The bound is checked after each central block only: past them, a
// horizontal sum and a branch that is hard to predict cost about as much as
// counting the edge rows.
constexpr std::size_t kBlockRows = 8;
constexpr std::array<std::size_t, 4> kBlockOrder = {8, 16, 0, 24};
constexpr bool CheckAfter(std::size_t block) { return block == 8 || block == 16; }

std::size_t ReferenceBase(int t) {
  assert(t >= -kReferencePadding && t <= kReferencePadding);
  return static_cast<std::size_t>(kReferencePadding - t);
}

inline __attribute__((always_inline)) std::uint64_t ScalarCount(const ShiftedProbe& probe,
                                                                const PaddedReference& reference, int t,
                                                                std::uint64_t bound) {
  const std::size_t base = ReferenceBase(t);
  std::uint64_t raw = 0;
  for (const std::size_t block : kBlockOrder) {
    for (std::size_t r = block; r < block + kBlockRows; ++r) {
      const std::size_t i = base + r;
      raw += static_cast<std::uint64_t>(__builtin_popcountll(probe.vein[r] & reference.background[i]))
             << kPaddedRowShift[kReferencePadding + r];
      raw += static_cast<std::uint64_t>(__builtin_popcountll(probe.background[r] & reference.vein[i]))
             << kPaddedRowShift[i];
    }
    if (CheckAfter(block) && raw >= bound) break;
  }
  return raw;
}

// Words of each row holding probe columns 64q .. 64q + 63; zeros outside
// the probe.
const std::uint64_t* PlaneWords(const std::array<std::array<std::uint64_t, kKernelRows>, 2>& plane, int q) {
  alignas(64) static constexpr std::array<std::uint64_t, kKernelRows> kOutside{};
  return q == 0 || q == 1 ? plane[static_cast<std::size_t>(q)].data() : kOutside.data();
}

// Column j of the output is probe column j + h = 64q + s + j: the bits of
// word q moved up s places, joined by the top s bits of word q + 1.
struct ColumnShift {
  int q;
  unsigned s;
  explicit ColumnShift(int h) : q(h >> 6), s(static_cast<unsigned>(h) & 63u) {}
};

void ShiftPlane(const std::array<std::array<std::uint64_t, kKernelRows>, 2>& plane, ColumnShift shift,
                std::array<std::uint64_t, kKernelRows>& out) {
  const std::uint64_t* low = PlaneWords(plane, shift.q);
  const std::uint64_t* high = PlaneWords(plane, shift.q + 1);
  // Two shifts right, so that s = 0 takes none of the next word.
  for (std::size_t r = 0; r < kKernelRows; ++r) out[r] = low[r] << shift.s | high[r] >> (63u - shift.s) >> 1u;
}

// The column loop of every build, with that build's count inlined (each
// count is always inlined, and the loop is only instantiated inside a
// function built for the count's instruction set). The best is kept in a
// local, so that the compiler may keep the probe's rows in registers.
template <CountKernel kCount>
inline __attribute__((always_inline)) void CountColumn(const ShiftedProbe& probe, const PaddedReference& reference,
                                                       std::span<const RowOffset> offsets, int h, std::uint64_t columns,
                                                       int mc_bits, SearchBest& best) {
  const std::uint64_t mc = std::uint64_t{1} << mc_bits;
  SearchBest column_best = best;
  for (const RowOffset& offset : offsets) {
    const std::uint64_t area = offset.rows * columns;
    // The smallest raw mismatch whose normalised value is not below the
    // best: raw x mc / area < best exactly when raw < this.
    const std::uint64_t bound = (column_best.normalised * area + mc - 1) >> mc_bits;
    const std::uint64_t raw = kCount(probe, reference, offset.t, bound);
    if (raw < bound) column_best = {(raw << mc_bits) / area, area, h, offset.t};
  }
  best = column_best;
}

inline __attribute__((always_inline)) std::uint64_t PortableCount(const ShiftedProbe& probe,
                                                                  const PaddedReference& reference, int t,
                                                                  std::uint64_t bound) {
  return ScalarCount(probe, reference, t, bound);
}

void PortableColumn(const ShiftedProbe& probe, const PaddedReference& reference, std::span<const RowOffset> offsets,
                    int h, std::uint64_t columns, int mc_bits, SearchBest& best) {
  CountColumn<PortableCount>(probe, reference, offsets, h, columns, mc_bits, best);
}

void PortableShift(const ProbeWords& probe, int h, ShiftedProbe& out) {
  ShiftPlane(probe.vein, ColumnShift(h), out.vein);
  ShiftPlane(probe.background, ColumnShift(h), out.background);
}

__attribute__((target("popcnt"), always_inline)) inline std::uint64_t PopcntCount(const ShiftedProbe& probe,
                                                                                  const PaddedReference& reference,
                                                                                  int t, std::uint64_t bound) {
  return ScalarCount(probe, reference, t, bound);
}

__attribute__((target("popcnt"))) void PopcntColumn(const ShiftedProbe& probe, const PaddedReference& reference,
                                                    std::span<const RowOffset> offsets, int h, std::uint64_t columns,
                                                    int mc_bits, SearchBest& best) {
  CountColumn<PopcntCount>(probe, reference, offsets, h, columns, mc_bits, best);
}

__attribute__((target("avx2"))) inline __m256i Load(const std::uint64_t* words) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

// Bit counts of each byte, by looking up both nibbles.
__attribute__((target("avx2"))) inline __m256i ByteCounts(__m256i v) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i table =
      _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(v, nibble));
  const __m256i high = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  return _mm256_add_epi8(low, high);
}

// The weighted counts of four rows, summed per byte. A byte's count (at
// most 8) shifted by its row's weight (at most 2) stays within the byte,
// and the two terms add up to at most 64.
__attribute__((target("avx2"))) inline __m256i Avx2FourRows(const ShiftedProbe& probe, const PaddedReference& reference,
                                                            std::size_t r, std::size_t i) {
  const __m256i vein_on_background =
      _mm256_sllv_epi64(ByteCounts(_mm256_and_si256(Load(&probe.vein[r]), Load(&reference.background[i]))),
                        Load(&kPaddedRowShift[kReferencePadding + r]));
  const __m256i background_on_vein = _mm256_sllv_epi64(
      ByteCounts(_mm256_and_si256(Load(&probe.background[r]), Load(&reference.vein[i]))), Load(&kPaddedRowShift[i]));
  return _mm256_add_epi8(vein_on_background, background_on_vein);
}

__attribute__((target("avx2"))) inline std::uint64_t SumLanes(__m256i v) {
  const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_add_epi64(pair, _mm_unpackhi_epi64(pair, pair))));
}

// A block of eight rows is two steps of four; their byte sums (at most 128)
// still fit a byte before the bytes are added across.
__attribute__((target("avx2"), always_inline)) inline std::uint64_t Avx2Count(const ShiftedProbe& probe,
                                                                              const PaddedReference& reference, int t,
                                                                              std::uint64_t bound) {
  const std::size_t base = ReferenceBase(t);
  __m256i total = _mm256_setzero_si256();
  for (const std::size_t block : kBlockOrder) {
    const __m256i bytes = _mm256_add_epi8(Avx2FourRows(probe, reference, block, base + block),
                                          Avx2FourRows(probe, reference, block + 4, base + block + 4));
    total = _mm256_add_epi64(total, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
    if (CheckAfter(block)) {
      const std::uint64_t raw = SumLanes(total);
      if (raw >= bound) return raw;
    }
  }
  return SumLanes(total);
}

__attribute__((target("avx2"))) void Avx2Column(const ShiftedProbe& probe, const PaddedReference& reference,
                                                std::span<const RowOffset> offsets, int h, std::uint64_t columns,
                                                int mc_bits, SearchBest& best) {
  CountColumn<Avx2Count>(probe, reference, offsets, h, columns, mc_bits, best);
}

// Vector shifts by 64 give 0, so s = 0 takes none of the next word.
__attribute__((target("avx2"))) void Avx2ShiftPlane(const std::array<std::array<std::uint64_t, kKernelRows>, 2>& plane,
                                                    ColumnShift shift, std::array<std::uint64_t, kKernelRows>& out) {
  const std::uint64_t* low = PlaneWords(plane, shift.q);
  const std::uint64_t* high = PlaneWords(plane, shift.q + 1);
  const __m128i up = _mm_cvtsi32_si128(static_cast<int>(shift.s));
  const __m128i down = _mm_cvtsi32_si128(static_cast<int>(64 - shift.s));
  for (std::size_t r = 0; r < kKernelRows; r += 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&out[r]),
                        _mm256_or_si256(_mm256_sll_epi64(Load(&low[r]), up), _mm256_srl_epi64(Load(&high[r]), down)));
  }
}

__attribute__((target("avx2"))) void Avx2Shift(const ProbeWords& probe, int h, ShiftedProbe& out) {
  Avx2ShiftPlane(probe.vein, ColumnShift(h), out.vein);
  Avx2ShiftPlane(probe.background, ColumnShift(h), out.background);
}

__attribute__((target("avx512f,avx512vpopcntdq"))) inline __m512i Load512(const std::uint64_t* words) {
  return _mm512_loadu_si512(words);
}

// A block of eight rows is one vector of each plane.
__attribute__((target("avx512f,avx512vpopcntdq"), always_inline)) inline std::uint64_t Avx512Count(
    const ShiftedProbe& probe, const PaddedReference& reference, int t, std::uint64_t bound) {
  const std::size_t base = ReferenceBase(t);
  __m512i total = _mm512_setzero_si512();
  for (const std::size_t block : kBlockOrder) {
    const std::size_t i = base + block;
    const __m512i vein_on_background = _mm512_sllv_epi64(
        _mm512_popcnt_epi64(_mm512_and_si512(Load512(&probe.vein[block]), Load512(&reference.background[i]))),
        Load512(&kPaddedRowShift[kReferencePadding + block]));
    const __m512i background_on_vein = _mm512_sllv_epi64(
        _mm512_popcnt_epi64(_mm512_and_si512(Load512(&probe.background[block]), Load512(&reference.vein[i]))),
        Load512(&kPaddedRowShift[i]));
    total = _mm512_add_epi64(total, _mm512_add_epi64(vein_on_background, background_on_vein));
    if (CheckAfter(block)) {
      const std::uint64_t raw = static_cast<std::uint64_t>(_mm512_reduce_add_epi64(total));
      if (raw >= bound) return raw;
    }
  }
  return static_cast<std::uint64_t>(_mm512_reduce_add_epi64(total));
}

__attribute__((target("avx512f,avx512vpopcntdq"))) void Avx512Column(const ShiftedProbe& probe,
                                                                     const PaddedReference& reference,
                                                                     std::span<const RowOffset> offsets, int h,
                                                                     std::uint64_t columns, int mc_bits,
                                                                     SearchBest& best) {
  CountColumn<Avx512Count>(probe, reference, offsets, h, columns, mc_bits, best);
}

__attribute__((target("avx512f,avx512vpopcntdq"))) void Avx512ShiftPlane(
    const std::array<std::array<std::uint64_t, kKernelRows>, 2>& plane, ColumnShift shift,
    std::array<std::uint64_t, kKernelRows>& out) {
  const std::uint64_t* low = PlaneWords(plane, shift.q);
  const std::uint64_t* high = PlaneWords(plane, shift.q + 1);
  const __m128i up = _mm_cvtsi32_si128(static_cast<int>(shift.s));
  const __m128i down = _mm_cvtsi32_si128(static_cast<int>(64 - shift.s));
  for (std::size_t r = 0; r < kKernelRows; r += 8) {
    _mm512_storeu_si512(
        &out[r], _mm512_or_si512(_mm512_sll_epi64(Load512(&low[r]), up), _mm512_srl_epi64(Load512(&high[r]), down)));
  }
}

__attribute__((target("avx512f,avx512vpopcntdq"))) void Avx512Shift(const ProbeWords& probe, int h, ShiftedProbe& out) {
  Avx512ShiftPlane(probe.vein, ColumnShift(h), out.vein);
  Avx512ShiftPlane(probe.background, ColumnShift(h), out.background);
}

std::vector<MismatchKernel> ProbeKernels() {
  __builtin_cpu_init();
  std::vector<MismatchKernel> kernels;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq")) {
    kernels.push_back({"avx512", Avx512Count, Avx512Shift, Avx512Column});
  }
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", Avx2Count, Avx2Shift, Avx2Column});
  if (__builtin_cpu_supports("popcnt")) kernels.push_back({"popcnt", PopcntCount, PortableShift, PopcntColumn});
  kernels.push_back({"portable", PortableCount, PortableShift, PortableColumn});
  return kernels;
}

const std::vector<MismatchKernel>& Kernels() {
  static const std::vector<MismatchKernel> kernels = ProbeKernels();
  return kernels;
}

std::atomic<const MismatchKernel*> forced_kernel{nullptr};

}  // namespace

alignas(64) const std::array<std::uint64_t, kKernelRows + 2 * kReferencePadding> kPaddedRowShift = PadShifts();

const MismatchKernel& SelectedMismatchKernel() {
  if (const MismatchKernel* forced = forced_kernel.load(std::memory_order_relaxed)) return *forced;
  static const MismatchKernel& selected = Kernels().front();
  return selected;
}

std::span<const MismatchKernel> AvailableMismatchKernels() { return Kernels(); }

const MismatchKernel* ForceMismatchKernel(const MismatchKernel* kernel) {
  return forced_kernel.exchange(kernel, std::memory_order_relaxed);
}

}  // namespace torven::imaging
