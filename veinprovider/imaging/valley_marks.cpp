#include "veinprovider/imaging/valley_marks.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <span>

#include "veinprovider/imaging/image_tables.h"

namespace torven::imaging {
namespace {

constexpr int kMarkStep = 16;

struct LineScan {
  int distance;                      // neighbour distance in steps along the line
  std::span<const std::int8_t, 511> valley;  // entry d + 255
  int minimum_run;
};

constexpr int kStraightDistance = 7;
constexpr int kDiagonalDistance = 5;

void AddMark(std::uint8_t* marks, std::ptrdiff_t at, int width) {
  for (const std::ptrdiff_t p : {at, at - 1, at + 1, at - width, at + width}) {
    marks[p] = static_cast<std::uint8_t>(std::min(marks[p] + kMarkStep, 255));
  }
}

// Positions measured on one line, at most one per column of the widest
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

// Walks `count` pixels from `start` in steps of `step`; positions whose two
// neighbours at the scan's distance lie on the line are measured. The
// measures go to an array and their signs to a bit mask first, so that the
// runs are found word by word instead of by a branch on every pixel.
void ScanLine(const std::uint8_t* image, std::uint8_t* marks, int width, std::ptrdiff_t start, std::ptrdiff_t step,
              int count, const LineScan& scan) {
  const int positions = count - 2 * scan.distance;
  if (positions <= 0) return;
  assert(positions <= kMaxPositions);
  const std::ptrdiff_t reach = scan.distance * step;
  const std::int8_t* valley = scan.valley.data() + 255;
  std::int16_t measure[kMaxPositions];
  std::uint64_t positive[kMaxPositions / 64] = {};
  const std::uint8_t* p = image + start + scan.distance * step;
  for (int first = 0; first < positions; first += 64) {
    std::uint64_t word = 0;  // built in a register: one memory write a word
    const int last = std::min(first + 64, positions);
    for (int t = first; t < last; ++t, p += step) {
      const int centre = p[0];
      const int m = valley[p[-reach] - centre] + valley[p[reach] - centre];
      measure[t] = static_cast<std::int16_t>(m);
      word |= std::uint64_t{m > 0} << (t - first);
    }
    positive[first >> 6] = word;
  }
  // A run still open at the line's end never turns back, so it is no run.
  for (int first = NextBit(positive, 0, positions, true); first < positions;) {
    const int end = NextBit(positive, first, positions, false);
    if (end == positions) break;
    if (end - first >= scan.minimum_run) {
      const int best = static_cast<int>(std::max_element(measure + first, measure + end) - measure);
      AddMark(marks, start + (best + scan.distance) * step, width);
    }
    first = NextBit(positive, end, positions, true);
  }
}

// Replaces each inner pixel by the sum of its 3 x 3 neighbourhood (at most
// 255) and clears the outer ring; column sums of three rows, taken before
// the row is overwritten, keep the sums on the original values.
void BoxSum(std::uint8_t* marks, int width, int height) {
  constexpr int kMaxWidth = 1024;
  assert(width <= kMaxWidth);
  std::uint8_t above[kMaxWidth];
  std::int32_t column_sum[kMaxWidth];
  std::memcpy(above, marks, static_cast<std::size_t>(width));
  std::memset(marks, 0, static_cast<std::size_t>(width));
  for (int y = 1; y < height - 1; ++y) {
    std::uint8_t* row = marks + static_cast<std::ptrdiff_t>(y) * width;
    const std::uint8_t* below = row + width;
    for (int x = 0; x < width; ++x) column_sum[x] = above[x] + row[x] + below[x];
    std::memcpy(above, row, static_cast<std::size_t>(width));
    row[0] = 0;
    row[width - 1] = 0;
    for (int x = 1; x < width - 1; ++x) {
      row[x] = static_cast<std::uint8_t>(std::min(column_sum[x - 1] + column_sum[x] + column_sum[x + 1], 255));
    }
  }
  std::memset(marks + static_cast<std::ptrdiff_t>(height - 1) * width, 0, static_cast<std::size_t>(width));
}

}  // namespace

void MarkValleys(const std::uint8_t* smoothed, std::uint8_t* marks, int width, int height) {
  std::memset(marks, 0, static_cast<std::size_t>(width) * height);
  const LineScan straight{kStraightDistance, ValleyAngle7Table(), 6};
  const LineScan diagonal{kDiagonalDistance, ValleyAngle5Table(), 4};
  for (int x = 1; x < width - 1; ++x) ScanLine(smoothed, marks, width, x, width, height, straight);
  for (int y = 1; y < height - 1; ++y) {
    ScanLine(smoothed, marks, width, static_cast<std::ptrdiff_t>(y) * width, 1, width, straight);
  }
  // Diagonal lines start on the top row and on the first (down-right) or
  // last (down-left) column.
  for (int x = 0; x < width; ++x) {
    ScanLine(smoothed, marks, width, x, width + 1, std::min(width - x, height), diagonal);
    ScanLine(smoothed, marks, width, x, width - 1, std::min(x + 1, height), diagonal);
  }
  for (int y = 1; y < height; ++y) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * width;
    ScanLine(smoothed, marks, width, row, width + 1, std::min(width, height - y), diagonal);
    ScanLine(smoothed, marks, width, row + width - 1, width - 1, std::min(width, height - y), diagonal);
  }
  BoxSum(marks, width, height);
}

}  // namespace torven::imaging
