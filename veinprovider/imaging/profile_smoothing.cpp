#include "veinprovider/imaging/profile_smoothing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "veinprovider/imaging/vector_lanes.h"

namespace torven::imaging {
namespace {

// Each pass replaces a pixel p lying in a valley by a mix of the pixel pairs
// at +-k and +-(k+1) around it, for an offset f = 16 k + r (1/16 pixel):
// (pair(k+1) x r + pair(k) x (16 - r)) >> 5. Pixels outside a valley keep
// their value. A pass's rule gives f (or -1 to keep the pixel) from the
// pixels around p; kMaxK is its largest k.
//
// The rules are written once for a single pixel (int) and for eight pixels
// in 16-bit lanes (every value fits 16 bits): the pairs of every k are
// summed up front and one picked per lane, so the inner loops run eight
// pixels a step without branches.
// Vectors pass between always-inlined steps only (vector_lanes.h).
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpsabi"

template <class T>
using LaneBytes = std::uint8_t __attribute__((vector_size(kLaneCount<T>)));

template <class T>
[[gnu::always_inline]] inline T Load(const std::uint8_t* p) {
  if constexpr (std::is_same_v<T, int>) {
    return *p;
  } else {
    LaneBytes<T> bytes;
    std::memcpy(&bytes, p, sizeof(bytes));
    return __builtin_convertvector(bytes, T);
  }
}

void Store(std::uint8_t* p, int value) { *p = static_cast<std::uint8_t>(value); }
template <class T>
[[gnu::always_inline]] inline void Store(std::uint8_t* p, T value) {
  const LaneBytes<T> bytes = __builtin_convertvector(value, LaneBytes<T>);
  std::memcpy(p, &bytes, sizeof(bytes));
}

template <class T>
[[gnu::always_inline]] inline T Splat(int value) {
  return T{} + static_cast<std::int16_t>(value);
}
template <class T>
[[gnu::always_inline]] inline T Min(T a, T b) {
  return a < b ? a : b;
}
template <class T>
[[gnu::always_inline]] inline T Max(T a, T b) {
  return a > b ? a : b;
}

// A line through p: at(i) reads the pixel i steps along it.
template <class T>
struct Line {
  const std::uint8_t* p;
  std::ptrdiff_t step;
  [[gnu::always_inline]] T operator()(int i) const { return Load<T>(p + i * step); }
};

template <int kMaxK, class T, class Rule>
[[gnu::always_inline]] inline T Smoothed(const Line<T>& at, Rule rule) {
  const T f = rule(at);
  const T keep = f < Splat<T>(0);
  const T k = keep ? Splat<T>(0) : f >> 4;
  const T r = keep ? Splat<T>(0) : (f & Splat<T>(15));
  T inner = at(0) + at(0);
  T outer = at(-1) + at(1);
  for (int j = 1; j <= kMaxK; ++j) {
    const T picked = k == Splat<T>(j);
    inner = picked ? at(-j) + at(j) : inner;
    outer = picked ? at(-j - 1) + at(j + 1) : outer;
  }
  const T mixed = (outer * r + inner * (Splat<T>(16) - r)) >> 5;
  return keep ? at(0) : mixed;
}

// The same for the pixels next to a line's ends, where the outer pair may
// lie one pixel past the line: its weight is 0 there (r = 0 at the largest
// offsets), so it is not read. `below` and `above` count the pixels before
// and after p on the line.
template <class Rule>
int SmoothedNearEnd(const Line<int>& at, int below, int above, Rule rule) {
  const int f = rule(at);
  if (f < 0) return at(0);
  const int k = f >> 4;
  const int r = f & 15;
  const int inner = at(-k) + at(k);
  if (r == 0) return (inner * 16) >> 5;
  const int outer = (k + 1 <= below ? at(-k - 1) : 0) + (k + 1 <= above ? at(k + 1) : 0);
  return (outer * r + inner * (16 - r)) >> 5;
}

// Pass 1: wide valleys (half-width 4), the offset shrinking where the
// valley's curvature at 5 pixels says it is narrow. 64 u / 10 for u <= 10 is
// taken as (205 u) >> 5, which is exact there and fits 16 bits.
struct WideRule {
  static constexpr int kMaxK = 4;
  template <class T>
  [[gnu::always_inline]] T operator()(const Line<T>& at) const {
    const T u = at(-4) + at(4) - at(0) - at(0);
    const T v = Min(Max((at(-5) + at(5) - at(0) - at(0) - u) * Splat<T>(32), Splat<T>(64)), Splat<T>(192));
    const T scaled = (Min(Max(u, Splat<T>(0)), Splat<T>(10)) * Splat<T>(205)) >> 5;
    const T f = Max(scaled - ((v - Splat<T>(64)) >> 1), Splat<T>(0));
    return u > Splat<T>(0) ? f : Splat<T>(-1);
  }
};

struct MiddleRule {
  static constexpr int kMaxK = 2;
  template <class T>
  [[gnu::always_inline]] T operator()(const Line<T>& at) const {
    const T u = at(-2) + at(2) - at(0) - at(0);
    return u > Splat<T>(0) ? Min(u, Splat<T>(4)) * Splat<T>(8) : Splat<T>(-1);
  }
};

struct NarrowRule {
  static constexpr int kMaxK = 1;
  template <class T>
  [[gnu::always_inline]] T operator()(const Line<T>& at) const {
    const T u = at(0) + at(0) - at(-1) - at(1);
    return u > Splat<T>(0) ? Min(u, Splat<T>(4)) * Splat<T>(4) : Splat<T>(-1);
  }
};

struct ColumnRule {
  static constexpr int kMaxK = 1;
  template <class T>
  [[gnu::always_inline]] T operator()(const Line<T>& at) const {
    const T u = at(-1) + at(1) - at(0) - at(0);
    return u > Splat<T>(0) ? Min(u, Splat<T>(2)) * Splat<T>(8) : Splat<T>(-1);
  }
};

constexpr bool WideDivisionExact() {
  for (int u = 0; u <= 10; ++u) {
    if ((205 * u) >> 5 != 64 * u / 10) return false;
  }
  return true;
}
static_assert(WideDivisionExact());

// Smooths pixels first .. end-1 of a run along which every read of the
// rule stays inside the line: eight at a time, the rest one by one.
template <class Rule, class V>
void SmoothRun(const std::uint8_t* in, std::uint8_t* out, std::ptrdiff_t step, int first, int end) {
  int x = first;
  for (; x + kLaneCount<V> <= end; x += kLaneCount<V>) {
    Store(out + x, Smoothed<Rule::kMaxK>(Line<V>{in + x, step}, Rule{}));
  }
  for (; x < end; ++x) Store(out + x, Smoothed<Rule::kMaxK>(Line<int>{in + x, step}, Rule{}));
}

// One pass along the rows over columns margin .. width-1-margin; the
// margins are copied. Where the rule's reach passes the margin, the pixels
// next to the ends go the careful way.
template <class Rule, class V>
void RowPass(const std::uint8_t* in, std::uint8_t* out, int width, int height, int margin) {
  const int inner_first = std::max(margin, Rule::kMaxK + 1);
  const auto kept = static_cast<std::size_t>(std::min(margin, width));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = in + static_cast<std::ptrdiff_t>(y) * width;
    std::uint8_t* target = out + static_cast<std::ptrdiff_t>(y) * width;
    std::memcpy(target, row, kept);
    std::memcpy(target + width - kept, row + width - kept, kept);
    for (int x = margin; x < inner_first; ++x) {
      Store(target + x, SmoothedNearEnd(Line<int>{row + x, 1}, x, width - 1 - x, Rule{}));
      const int mirror = width - 1 - x;
      Store(target + mirror, SmoothedNearEnd(Line<int>{row + mirror, 1}, mirror, x, Rule{}));
    }
    SmoothRun<Rule, V>(row, target, 1, inner_first, width - inner_first);
  }
}

// Pass 4, down the columns over rows 1 .. height-2, a row at a time; the
// first and last rows are copied.
template <class V>
void ColumnPass(const std::uint8_t* in, std::uint8_t* out, int width, int height) {
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(height - 1) * width;
  std::memcpy(out, in, static_cast<std::size_t>(width));
  std::memcpy(out + last, in + last, static_cast<std::size_t>(width));
  for (int y = 1; y < height - 1; ++y) {
    const std::uint8_t* row = in + static_cast<std::ptrdiff_t>(y) * width;
    std::uint8_t* target = out + static_cast<std::ptrdiff_t>(y) * width;
    if (y == 1 || y == height - 2) {
      for (int x = 0; x < width; ++x) {
        Store(target + x, SmoothedNearEnd(Line<int>{row + x, width}, y, height - 1 - y, ColumnRule{}));
      }
      continue;
    }
    SmoothRun<ColumnRule, V>(row, target, width, 0, width);
  }
}

template <class V>
void SmoothWith(const std::uint8_t* source, std::uint8_t* scratch, std::uint8_t* output, int width, int height) {
  RowPass<WideRule, V>(source, scratch, width, height, 5);
  RowPass<MiddleRule, V>(scratch, output, width, height, 2);
  RowPass<NarrowRule, V>(output, scratch, width, height, 1);
  ColumnPass<V>(scratch, output, width, height);
}

void PortableSmooth(const std::uint8_t* source, std::uint8_t* scratch, std::uint8_t* output, int width, int height) {
  SmoothWith<Lanes>(source, scratch, output, width, height);
}

// Everything inlined, so that the sixteen-lane steps compile for AVX2.
__attribute__((target("avx2"), flatten)) void Avx2Smooth(const std::uint8_t* source, std::uint8_t* scratch,
                                                         std::uint8_t* output, int width, int height) {
  SmoothWith<WideLanes>(source, scratch, output, width, height);
}

}  // namespace
#pragma clang diagnostic pop

void SmoothProfiles(const std::uint8_t* source, std::uint8_t* scratch, std::uint8_t* output, int width, int height,
                    CpuBuild build) {
  (HasAvx2(build) ? Avx2Smooth : PortableSmooth)(source, scratch, output, width, height);
}

}  // namespace torven::imaging
