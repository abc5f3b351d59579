#include "veinprovider/imaging/pattern_balance.h"

#include <algorithm>
#include <cstddef>

#include "veinprovider/imaging/image_format.h"

namespace torven::imaging {
namespace {

constexpr int kMaxSide = 4096;
constexpr int kGapCap = 10000;
constexpr int kShortestCountedGap = 6;

int GapCost(int length) {
  return length > kShortestCountedGap ? (length - kShortestCountedGap) * (length - kShortestCountedGap) : 0;
}

// Sum of the gap costs down one column: a gap opens at the top (unless the
// pixel is vein) or at a background pixel outside a gap, grows over
// background and undecided pixels and closes at a vein pixel or the bottom.
int ColumnGaps(const std::uint8_t* column, int stride, int height) {
  int cost = 0;
  int gap = column[0] == kVein ? 0 : 1;
  for (int y = 1; y < height; ++y) {
    const std::uint8_t p = column[static_cast<std::ptrdiff_t>(y) * stride];
    if (p == kVein) {
      cost += GapCost(gap);
      gap = 0;
    } else if (gap > 0) {
      ++gap;
    } else if (p == kBackground) {
      gap = 1;
    }
  }
  return cost + GapCost(gap);
}

}  // namespace

int MeasurePatternBalance(std::span<const std::uint8_t> pattern, int width, int height, PatternBalance& balance) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      pattern.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return kBadArguments;
  }
  const int first = std::max((width - kCropWidth) / 2, 0);
  const int last = width - first - 1;
  int veins = 0;
  int undecided = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pattern.data() + static_cast<std::ptrdiff_t>(y) * width;
    veins += static_cast<int>(std::count(row + first, row + last + 1, kVein));
    undecided += static_cast<int>(std::count(row + first, row + last + 1, kUndecided));
  }
  int gaps = 0;
  for (int x = first + 4; x <= last - 4; ++x) {
    gaps = std::min(gaps + ColumnGaps(pattern.data() + x, width, height), kGapCap);
  }
  balance.vein_count = veins;
  balance.undecided_share = veins == 0 ? 10000 : static_cast<int>(std::int64_t{undecided} * 10000 / (veins + undecided));
  balance.gap_measure = gaps;
  return 3;
}

}  // namespace torven::imaging
