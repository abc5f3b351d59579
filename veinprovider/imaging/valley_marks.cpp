#include "veinprovider/imaging/valley_marks.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include "veinprovider/imaging/image_tables.h"
#include "veinprovider/imaging/vector_lanes.h"

namespace torven::imaging {
namespace {

constexpr int kMarkStep = 16;
constexpr int kMaxWidth = 1024;

struct LineScan {
  int distance;                // neighbour distance in steps along the line
  const std::int32_t* valley;  // valley[d] for d = -255..255
  const std::int8_t* narrow;   // the same in 8 bits
  int minimum_run;
};

constexpr int kStraightDistance = 7;
constexpr int kDiagonalDistance = 5;

// The valley tables widened to 32 bits, so that eight entries can be
// gathered at once.
struct WideValleyTables {
  std::array<std::int32_t, 511> straight;
  std::array<std::int32_t, 511> diagonal;
};

const WideValleyTables& WideValleys() {
  static const WideValleyTables tables = [] {
    WideValleyTables t;
    std::copy(ValleyAngle7Table().begin(), ValleyAngle7Table().end(), t.straight.begin());
    std::copy(ValleyAngle5Table().begin(), ValleyAngle5Table().end(), t.diagonal.begin());
    return t;
  }();
  return tables;
}

// The valley measure of pixels first..end-1 of a row toward the pixel
// `reach` ahead: out[x] = valley[row[x + reach] - row[x]]. The table lookup
// is the marker's costliest step, so it comes in three builds with the
// same result: portable, AVX2 (gathers eight entries at once) and AVX-512
// VBMI (permutes sixty-four bytes at once).
using AheadRow = void (*)(const std::uint8_t* row, std::ptrdiff_t reach, const LineScan& scan, std::int16_t* out,
                          int first, int end);

void PortableAheadRow(const std::uint8_t* row, std::ptrdiff_t reach, const LineScan& scan, std::int16_t* out, int first,
                      int end) {
  for (int x = first; x < end; ++x) out[x] = static_cast<std::int16_t>(scan.valley[row[x + reach] - row[x]]);
}

__attribute__((target("avx2"))) void Avx2AheadRow(const std::uint8_t* row, std::ptrdiff_t reach, const LineScan& scan,
                                                  std::int16_t* out, int first, int end) {
  int x = first;
  for (; x + 8 <= end; x += 8) {
    const __m256i here = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
    const __m256i ahead = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x + reach)));
    const __m256i m =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(scan.valley), _mm256_sub_epi32(ahead, here), 4);
    // To 16 bits (the measures fit): packed within each half, then the
    // halves' low quarters put side by side.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(m, m), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(packed));
  }
  PortableAheadRow(row, reach, scan, out, x, end);
}

// Sixty-four pixels a step: the tables are odd, so the measure is the
// table's entry for |d| (0..255, four registers of byte entries, picked by
// two two-register permutes and bit 7), negated where d < 0. The last
// step's loads and stores leave the bytes past `end` alone.
#define TORVEN_AVX512_VBMI "avx2,avx512f,avx512bw,avx512vbmi"
__attribute__((target(TORVEN_AVX512_VBMI))) void Avx512VbmiAheadRow(const std::uint8_t* row, std::ptrdiff_t reach,
                                                                    const LineScan& scan, std::int16_t* out, int first,
                                                                    int end) {
  const __m512i entries_0 = _mm512_loadu_si512(scan.narrow);
  const __m512i entries_64 = _mm512_loadu_si512(scan.narrow + 64);
  const __m512i entries_128 = _mm512_loadu_si512(scan.narrow + 128);
  const __m512i entries_192 = _mm512_loadu_si512(scan.narrow + 192);
  const __m512i zero = _mm512_setzero_si512();
  for (int x = first; x < end; x += 64) {
    const int count = std::min(64, end - x);
    const __mmask64 lanes = count == 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
    const __m512i here = _mm512_maskz_loadu_epi8(lanes, row + x);
    const __m512i ahead = _mm512_maskz_loadu_epi8(lanes, row + x + reach);
    const __m512i magnitude = _mm512_sub_epi8(_mm512_max_epu8(here, ahead), _mm512_min_epu8(here, ahead));
    const __m512i low = _mm512_permutex2var_epi8(entries_0, magnitude, entries_64);
    const __m512i high = _mm512_permutex2var_epi8(entries_128, magnitude, entries_192);
    const __m512i value = _mm512_mask_blend_epi8(_mm512_movepi8_mask(magnitude), low, high);
    const __mmask64 negative = _mm512_cmplt_epu8_mask(ahead, here);
    const __m512i first_half = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(value));
    const __m512i second_half = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(value, 1));
    _mm512_mask_storeu_epi16(out + x, static_cast<__mmask32>(lanes),
                             _mm512_mask_sub_epi16(first_half, static_cast<__mmask32>(negative), zero, first_half));
    _mm512_mask_storeu_epi16(
        out + x + 32, static_cast<__mmask32>(lanes >> 32),
        _mm512_mask_sub_epi16(second_half, static_cast<__mmask32>(negative >> 32), zero, second_half));
  }
}

void AddMark(std::uint8_t* marks, std::ptrdiff_t at, int width) {
  for (const std::ptrdiff_t p : {at, at - 1, at + 1, at - width, at + width}) {
    marks[p] = static_cast<std::uint8_t>(std::min(marks[p] + kMarkStep, 255));
  }
}

// Positions measured on one row, at most one per column of the widest
// frame the marker takes.
constexpr int kMaxPositions = 256;

// First position >= from whose bit in `bits` equals `set`, or `count`.
int NextBit(const std::uint64_t* bits, int from, int count, bool set) {
  while (from < count) {
    const std::uint64_t word = (set ? bits[from >> 6] : ~bits[from >> 6]) >> (from & 63);
    if (word != 0) return std::min(from + std::countr_zero(word), count);
    from = (from | 63) + 1;
  }
  return count;
}

// Walks row y from left to right; columns whose two neighbours at the
// scan's distance lie in the row are measured. The valley tables are odd,
// so the measure of a pixel toward its left neighbour is minus that
// neighbour's measure toward it: each difference is looked up once. The
// measures go to an array and their signs to a bit mask first, so that the
// runs are found word by word instead of by a branch on every pixel.
[[gnu::always_inline]] inline void ScanRow(const std::uint8_t* image, std::uint8_t* marks, int width, int y,
                                           const LineScan& scan, AheadRow ahead_row) {
  const int d = scan.distance;
  const int positions = width - 2 * d;
  if (positions <= 0) return;
  assert(positions <= kMaxPositions);
  const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(y) * width;
  std::int16_t ahead[kMaxWidth];
  ahead_row(image + start, d, scan, ahead, 0, width - d);
  std::int16_t measure[kMaxPositions];
  for (int t = 0; t < positions; ++t) measure[t] = static_cast<std::int16_t>(ahead[t + d] - ahead[t]);
  std::uint64_t positive[kMaxPositions / 64] = {};
  for (int first = 0; first < positions; first += 64) {
    std::uint64_t word = 0;  // built in a register: one memory write a word
    const int last = std::min(first + 64, positions);
    for (int t = first; t < last; ++t) word |= std::uint64_t{measure[t] > 0} << (t - first);
    positive[first >> 6] = word;
  }
  // A run still open at the row's end never turns back, so it is no run.
  for (int first = NextBit(positive, 0, positions, true); first < positions;) {
    const int end = NextBit(positive, first, positions, false);
    if (end == positions) break;
    if (end - first >= scan.minimum_run) {
      const int best = static_cast<int>(std::max_element(measure + first, measure + end) - measure);
      AddMark(marks, start + best + d, width);
    }
    first = NextBit(positive, end, positions, true);
  }
}

// The lines that run down the image (straight down, down-right, down-left)
// are swept a row at a time instead of one after the other: every line
// keeps its open run in a slot of its own, and a row's slots lie side by
// side, so eight or sixteen lines take one step at once (16-bit lanes).
// The runs, their strongest points and the marks are those of a walk
// along each line: a mark only adds 16 up to 255, so their order does not
// matter.
//
// Vectors pass between always-inlined steps only (vector_lanes.h).
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpsabi"
constexpr int kMaxSlots = 2048;  // lines of one direction: width + height - 1 at most
constexpr int kMaxDistance = 7;

template <class T>
[[gnu::always_inline]] inline T Load(const std::int16_t* p) {
  if constexpr (std::is_same_v<T, int>) {
    return *p;
  } else {
    T lanes;
    std::memcpy(&lanes, p, sizeof(lanes));
    return lanes;
  }
}
void Store(std::int16_t* p, int value) { *p = static_cast<std::int16_t>(value); }
template <class T>
[[gnu::always_inline]] inline void Store(std::int16_t* p, T value) {
  std::memcpy(p, &value, sizeof(value));
}

// Comparisons give all-ones (true) or zero, for int as for each lane.
int Greater(int a, int b) { return a > b ? -1 : 0; }
template <class T>
[[gnu::always_inline]] inline T Greater(T a, T b) {
  return a > b;
}
template <class T>
[[gnu::always_inline]] inline T Splat(int value) {
  return T{} + static_cast<std::int16_t>(value);
}

// Open runs of a sweep's lines, by slot: whether a run is open (all ones),
// the row it started on, its strongest measure so far and that one's row.
struct OpenRuns {
  std::int16_t open[kMaxSlots];
  std::int16_t start[kMaxSlots];
  std::int16_t best[kMaxSlots];
  std::int16_t best_row[kMaxSlots];
};

// One step of the lines in slots `slot`.. (one, eight or sixteen) with
// measures `m` on row `row`: a positive measure opens a run or may be its
// new strongest point; a run that reaches a measure <= 0 ends. Returns the
// slots whose run ended long enough to be marked (all ones).
template <class T>
[[gnu::always_inline]] inline T StepRuns(T m, int row, OpenRuns& runs, int slot, int minimum_run) {
  const T y = Splat<T>(row);
  const T open = Load<T>(runs.open + slot);
  const T start = Load<T>(runs.start + slot);
  const T best = Load<T>(runs.best + slot);
  const T positive = Greater(m, Splat<T>(0));
  const T fresh = positive & ~open;
  const T stronger = fresh | (positive & open & Greater(m, best));
  const T ended = ~positive & open & Greater(y - start, Splat<T>(minimum_run - 1));
  Store(runs.open + slot, positive);
  Store(runs.start + slot, (fresh & y) | (~fresh & start));
  Store(runs.best + slot, (stronger & m) | (~stronger & best));
  Store(runs.best_row + slot, (stronger & y) | (~stronger & Load<T>(runs.best_row + slot)));
  return ended;
}

// Sweeps the lines of direction (dx, 1), dx = -1, 0 or 1. A pixel is
// measured when both neighbours at the scan's distance lie in the image;
// straight-down lines run on columns 1 .. width-2 only. As along the rows,
// each difference is looked up once: every row keeps its measures toward
// the pixel ahead, `ahead`, for the row d below.
template <class V>
[[gnu::always_inline]] inline void SweepDown(const std::uint8_t* image, std::uint8_t* marks, int width, int height,
                                             int dx, const LineScan& scan, AheadRow ahead_row) {
  const int d = scan.distance;
  const int x_first = dx == 0 ? 1 : d;
  const int x_end = dx == 0 ? width - 1 : width - d;
  assert(width <= kMaxWidth && width + height - 1 <= kMaxSlots && d <= kMaxDistance);
  if (x_end <= x_first || height <= 2 * d) return;
  OpenRuns runs;
  const int slots = width + height - 1;
  for (std::int16_t* field : {runs.open, runs.start, runs.best, runs.best_row}) {
    std::fill_n(field, slots, std::int16_t{0});
  }
  // Rows y - d .. y of the measures ahead, by y modulo d + 1; columns
  // whose pixel ahead lies in the image.
  std::int16_t ahead[kMaxDistance + 1][kMaxWidth];
  const int ahead_first = std::max(0, -d * dx);
  const int ahead_end = width - std::max(0, d * dx);
  const std::ptrdiff_t reach = static_cast<std::ptrdiff_t>(d) * (width + dx);
  const int back = d * dx;
  const auto mark = [&](int x, int slot, int row) {
    const int best_row = runs.best_row[slot];
    AddMark(marks, static_cast<std::ptrdiff_t>(best_row) * width + x - dx * (row - best_row), width);
  };
  for (int y = 0; y < height - d; ++y) {
    const std::uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * width;
    std::int16_t* here = ahead[y % (d + 1)];
    ahead_row(row, reach, scan, here, ahead_first, ahead_end);
    if (y < d) continue;
    const std::int16_t* behind = ahead[(y - d) % (d + 1)];  // column x - d dx behind x
    // Slot of column x on this row: the column, or where the line meets
    // the top row (shifted to stay positive).
    const int slot_base = dx == 0 ? 0 : dx > 0 ? height - 1 - y : y;
    int x = x_first;
    for (; x + kLaneCount<V> <= x_end; x += kLaneCount<V>) {
      const V m = Load<V>(here + x) - Load<V>(behind + x - back);
      const V ended = StepRuns(m, y, runs, slot_base + x, scan.minimum_run);
      const V none{};
      if (std::memcmp(&ended, &none, sizeof(ended)) == 0) continue;
      for (int lane = 0; lane < kLaneCount<V>; ++lane) {
        if (ended[lane] != 0) mark(x + lane, slot_base + x + lane, y);
      }
    }
    for (; x < x_end; ++x) {
      if (StepRuns(here[x] - behind[x - back], y, runs, slot_base + x, scan.minimum_run) != 0)
        mark(x, slot_base + x, y);
    }
  }
}

// Replaces each inner pixel by the sum of its 3 x 3 neighbourhood (at most
// 255) and clears the outer ring; column sums of three rows, taken before
// the row is overwritten, keep the sums on the original values.
[[gnu::always_inline]] inline void BoxSum(std::uint8_t* marks, int width, int height) {
  assert(width <= kMaxWidth);
  std::uint8_t above[kMaxWidth];
  std::uint16_t column_sum[kMaxWidth];  // at most 3 x 255
  std::memcpy(above, marks, static_cast<std::size_t>(width));
  std::memset(marks, 0, static_cast<std::size_t>(width));
  for (int y = 1; y < height - 1; ++y) {
    std::uint8_t* row = marks + static_cast<std::ptrdiff_t>(y) * width;
    const std::uint8_t* below = row + width;
    for (int x = 0; x < width; ++x) column_sum[x] = static_cast<std::uint16_t>(above[x] + row[x] + below[x]);
    std::memcpy(above, row, static_cast<std::size_t>(width));
    row[0] = 0;
    row[width - 1] = 0;
    for (int x = 1; x < width - 1; ++x) {
      const auto sum = static_cast<std::uint16_t>(column_sum[x - 1] + column_sum[x] + column_sum[x + 1]);
      row[x] = static_cast<std::uint8_t>(std::min<std::uint16_t>(sum, 255));
    }
  }
  std::memset(marks + static_cast<std::ptrdiff_t>(height - 1) * width, 0, static_cast<std::size_t>(width));
}

template <class V>
void MarkValleysWith(const std::uint8_t* smoothed, std::uint8_t* marks, int width, int height, AheadRow ahead_row) {
  std::memset(marks, 0, static_cast<std::size_t>(width) * height);
  const WideValleyTables& valleys = WideValleys();
  const LineScan straight{kStraightDistance, valleys.straight.data() + 255, ValleyAngle7Table().data() + 255, 6};
  const LineScan diagonal{kDiagonalDistance, valleys.diagonal.data() + 255, ValleyAngle5Table().data() + 255, 4};
  SweepDown<V>(smoothed, marks, width, height, 0, straight, ahead_row);
  for (int y = 1; y < height - 1; ++y) ScanRow(smoothed, marks, width, y, straight, ahead_row);
  SweepDown<V>(smoothed, marks, width, height, 1, diagonal, ahead_row);
  SweepDown<V>(smoothed, marks, width, height, -1, diagonal, ahead_row);
  BoxSum(marks, width, height);
}

void PortableMarkValleys(const std::uint8_t* smoothed, std::uint8_t* marks, int width, int height) {
  MarkValleysWith<Lanes>(smoothed, marks, width, height, PortableAheadRow);
}

// Everything inlined, so that the sixteen-lane steps and the plain loops
// compile for AVX2.
__attribute__((target("avx2"), flatten)) void Avx2MarkValleys(const std::uint8_t* smoothed, std::uint8_t* marks,
                                                              int width, int height) {
  MarkValleysWith<WideLanes>(smoothed, marks, width, height, Avx2AheadRow);
}

__attribute__((target(TORVEN_AVX512_VBMI), flatten)) void Avx512VbmiMarkValleys(const std::uint8_t* smoothed,
                                                                                std::uint8_t* marks, int width,
                                                                                int height) {
  MarkValleysWith<WideLanes>(smoothed, marks, width, height, Avx512VbmiAheadRow);
}
#undef TORVEN_AVX512_VBMI

}  // namespace
#pragma clang diagnostic pop

void MarkValleys(const std::uint8_t* smoothed, std::uint8_t* marks, int width, int height, CpuBuild build) {
  switch (build) {
    case CpuBuild::kAvx512Vbmi:
      return Avx512VbmiMarkValleys(smoothed, marks, width, height);
    case CpuBuild::kAvx2:
      return Avx2MarkValleys(smoothed, marks, width, height);
    case CpuBuild::kPortable:
      return PortableMarkValleys(smoothed, marks, width, height);
  }
}

}  // namespace torven::imaging
