// Mismatch of two ternary pictures (0 background, 128 undecided, 255 vein):
// over the best of a range of alignments, the row-weighted count of pixels
// where one picture shows vein and the other background, relative to the
// vein pixels both show in the overlap. 0 means identical veins, 10000 no
// agreement (or no veins at all). The capture loop compares consecutive
// frames' patterns with it to see whether the finger holds still.
#pragma once

#include <cstdint>
#include <span>

namespace torven::imaging {

struct TernaryPicture {
  std::span<const std::uint8_t> pixels;  // width x height, row-major
  int width = 0;                         // 1..640
  int height = 0;                        // 1..32 (rows are weighted as pattern rows)
};

// Column offsets i and row offsets j, both inclusive, each range at most 1281
// wide: B's column x meets A's column x + i, B's row y meets A's row y + j.
struct OffsetRange {
  int column_first = 0;
  int column_last = 0;
  int row_first = 0;
  int row_last = 0;
};

struct TernaryComparison {
  int score = 10000;
  int column_offset = 0;
  int row_offset = 0;
  std::int64_t vein_sum = 0;
  std::int64_t mismatch = 0;  // raw' at the best offset
};

// Returns the score 0..10000 and fills `result`, or -1 (result untouched) for
// bad sizes, short pixel spans or an empty or too wide offset range.
int CompareTernaryPatterns(const TernaryPicture& a, const TernaryPicture& b, const OffsetRange& offsets,
                           TernaryComparison& result);

}  // namespace torven::imaging
