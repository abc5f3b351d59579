/*
 * Tells whether successive frames have settled, by comparing a new measurement, edge pair or vein
 * pattern with the one before and counting steady frames in a row. The caller owns the counter or
 * state object and passes it to every call. For edges and patterns the first accepted frame is
 * only stored and returns 0, leaving the distance or score output unwritten. Later frames are
 * compared first and then replace the stored one, so the reference is the preceding frame, not the
 * start of the run.
 */
#include "veinprovider/imaging/stability_checks.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "veinprovider/imaging/ternary_compare.h"

namespace torven::imaging {
namespace {

constexpr int kUnsteadyPercent = 15;

// Whole percent of the previous value, rounded down: 200 to 231 gives 3100 / 200 = 15, which still
// passes as steady. Without a positive previous value there is no division, so 0 to 1 gives 100.
std::int64_t ChangePercent(std::int64_t current, std::int64_t previous) {
  const std::int64_t change = std::llabs(previous - current) * 100;
  return previous > 0 ? change / previous : change;
}

// A steady frame counts toward `needed`; an unsteady one restarts.
int CountSteady(bool steady, int& counter, int needed) {
  if (!steady) {
    counter = 0;
    return 0;
  }
  ++counter;
  return counter >= needed ? 1 : 0;
}

}  // namespace

int CheckStability(int a, int b, int c, int d, int& counter, int needed, std::array<std::int64_t, 2>& changes) {
  changes = {ChangePercent(a, c), ChangePercent(b, d)};
  // Only the first pair decides; the count starts over after each report.
  const int steady = CountSteady(changes[0] <= kUnsteadyPercent, counter, needed);
  if (steady == 1) counter = 0;
  return steady;
}

int CheckEdgeStability(std::span<const std::int32_t> upper, std::span<const std::int32_t> lower, int width,
                       int column, int threshold, int needed, EdgeStabilityState& state, std::int64_t& distance) {
  if (width < 1 || width > kImageWidth || column < 0 || column >= width ||
      upper.size() < static_cast<std::size_t>(width) || lower.size() < static_cast<std::size_t>(width)) {
    return kBadArguments;
  }
  int result = 0;
  if (!state.started) {
    state.started = true;
  } else {
    const std::int64_t du = std::int64_t{state.upper[column]} - upper[column];
    const std::int64_t dl = std::int64_t{state.lower[column]} - lower[column];
    distance = du * du + dl * dl;
    // The counter is not cleared on success, unlike in CheckStability: with needed = 3, the third,
    // fourth and fifth steady frames all return 1.
    result = CountSteady(distance < threshold, state.counter, needed);
  }
  // Whole rows are kept because the next call may ask about another column.
  std::copy_n(upper.begin(), width, state.upper.begin());
  std::copy_n(lower.begin(), width, state.lower.begin());
  return result;
}

std::unique_ptr<PatternStabilityState> PatternStabilityState::Create() {
  auto image = OperationalImage::Create(kMaxPatternWidth, kPatternRows);
  if (!image) return nullptr;
  return std::unique_ptr<PatternStabilityState>(new (std::nothrow) PatternStabilityState(std::move(image)));
}

int CheckPatternStability(std::span<const std::uint8_t> pattern, int width, int height, int threshold, int needed,
                          PatternStabilityState& state, int& score) {
  if (height != kPatternRows || width < 1 || width > kMaxPatternWidth) return kBadArguments;
  OperationalImage& image = *state.image_;
  if (image.LoadPixels(pattern, width, height) != 0) return kBadArguments;
  // For a pattern narrower than the crop the centred start would be negative, so it is held at
  // column 0.
  image.CutRectangle(std::max((width - kCropWidth) / 2, 0), 0, kCropWidth, kPatternRows, kBackground);
  const TernaryPicture current{image.pixels(), kCropWidth, kPatternRows};

  int result = 0;
  if (!state.started) {
    state.started = true;
  } else {
    const TernaryPicture previous{state.previous.bytes, kCropWidth, kPatternRows};
    TernaryComparison comparison;
    score = CompareTernaryPatterns(current, previous, OffsetRange{}, comparison);
    result = CountSteady(score < threshold, state.counter, needed);
  }
  // Must follow the comparison, because `previous` views these same bytes.
  std::copy(image.pixels().begin(), image.pixels().end(), state.previous.bytes.begin());
  return result;
}

}  // namespace torven::imaging
