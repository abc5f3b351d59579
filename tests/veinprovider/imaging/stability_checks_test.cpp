/*
 * Feeds hand-made frames to three stability checks and to the pattern comparison, asserting return
 * codes and the state left behind. The checks share one scheme: the caller keeps a counter or
 * state object between calls, a steady frame raises the count, a change clears it, and 1 is
 * returned once the needed count is reached. Calls within a test therefore build on each other and
 * cannot be reordered. The edge and pattern checks spend their first frame on recording a
 * reference, and refused arguments give -1.
 */
#include "veinprovider/imaging/stability_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "veinprovider/imaging/ternary_compare.h"

namespace torven::imaging {
namespace {

TEST(CheckStabilityTest, CountsSteadyFramesOfTheFirstPair) {
  struct Step {
    int a, b, c, d;
    int result, counter_after;
    std::int64_t change;
  };
  // Lives outside the loop, so each row starts from the count the row before left; moving or
  // removing a row changes the expected values after it.
  int counter = 0;
  std::array<std::int64_t, 2> changes{};
  // Needed count 3.
  for (const Step& s : std::array<Step, 9>{{
           {100, 50, 100, 50, 0, 1, 0},
           {115, 50, 100, 50, 0, 2, 15},  // exactly 15 per cent is steady
           {100, 5, 100, 50, 1, 0, 0},    // third steady frame: reported, count starts over
           {116, 50, 100, 50, 0, 0, 16},  // 16 per cent restarts
           {5, 50, 0, 50, 0, 0, 500},     // after 0 any change is large
           {0, 50, 0, 50, 0, 1, 0},
           {84, 50, 100, 50, 0, 0, 16},
           {85, 50, 100, 50, 0, 1, 15},
           {85, 50, 100, 50, 0, 2, 15},
       }}) {
    EXPECT_EQ(CheckStability(s.a, s.b, s.c, s.d, counter, 3, changes), s.result) << s.a << " vs " << s.c;
    EXPECT_EQ(counter, s.counter_after) << s.a << " vs " << s.c;
    EXPECT_EQ(changes[0], s.change) << s.a << " vs " << s.c;
  }
  // The second pair goes from 35 to 70, a change of 100 per cent, while the first pair holds at
  // 10. With a needed count of 1 the result is still 1.
  EXPECT_EQ(CheckStability(10, 70, 10, 35, counter, 1, changes), 1);
  EXPECT_EQ(changes[1], 100) << "the second pair is reported but does not decide";
}

TEST(CheckEdgeStabilityTest, BordersThatHoldStillBecomeStable) {
  EdgeStabilityState state;
  std::array<std::int32_t, kImageWidth> upper{}, lower{};
  upper.fill(40);
  lower.fill(100);
  std::int64_t distance = -1;
  EXPECT_EQ(CheckEdgeStability(upper, lower, kImageWidth, 100, 32, 2, state, distance), 0) << "first frame records";
  // The recording frame has nothing to compare with, so the distance keeps the caller's -1.
  EXPECT_EQ(distance, -1);
  EXPECT_EQ(CheckEdgeStability(upper, lower, kImageWidth, 100, 32, 2, state, distance), 0);
  EXPECT_EQ(distance, 0);
  EXPECT_EQ(CheckEdgeStability(upper, lower, kImageWidth, 100, 32, 2, state, distance), 1);
  EXPECT_EQ(CheckEdgeStability(upper, lower, kImageWidth, 100, 32, 2, state, distance), 1) << "keeps counting";
  EXPECT_EQ(state.counter, 3);
  upper[100] = 45;  // 5^2 = 25: still steady
  EXPECT_EQ(CheckEdgeStability(upper, lower, kImageWidth, 100, 32, 2, state, distance), 1);
  EXPECT_EQ(distance, 25);
  // The steady frame before this one also became the reference: from 45 to 41 is 4, squared 16.
  // Measured against the original 40 it would be 1, and the sum 17 would pass as steady.
  upper[100] = 41;
  lower[100] = 104;  // 16 + 16 = 32: not below the threshold
  EXPECT_EQ(CheckEdgeStability(upper, lower, kImageWidth, 100, 32, 2, state, distance), 0);
  EXPECT_EQ(distance, 32);
  EXPECT_EQ(state.counter, 0);
  // An unsteady frame clears the counter but is still stored, so the next frame is compared with
  // it.
  EXPECT_EQ(state.upper[100], 41);
  EXPECT_EQ(state.lower[100], 104);
}

TEST(CheckEdgeStabilityTest, BadArgumentsLeaveTheStateAlone) {
  EdgeStabilityState state;
  std::array<std::int32_t, kImageWidth> edge{};
  std::int64_t distance = 0;
  EXPECT_EQ(CheckEdgeStability(edge, edge, kImageWidth + 1, 100, 32, 2, state, distance), -1);
  // Here the fourth argument equals the width, one past the last column index, 99.
  EXPECT_EQ(CheckEdgeStability(edge, edge, 100, 100, 32, 2, state, distance), -1);
  // Width 20 and column 5 agree with each other, but the lower edge holds 10 entries.
  EXPECT_EQ(CheckEdgeStability(edge, std::span(edge).first(10), 20, 5, 32, 2, state, distance), -1);
  EXPECT_FALSE(state.started);
}

// Builds a background pattern with one full-width vein row. The row is not checked, so it must lie
// in 0 to kPatternRows - 1.
std::vector<std::uint8_t> Stripes(int width, int vein_row) {
  std::vector<std::uint8_t> pattern(static_cast<std::size_t>(width) * kPatternRows, kBackground);
  for (int x = 0; x < width; ++x) pattern[vein_row * width + x] = kVein;
  return pattern;
}

TEST(CheckPatternStabilityTest, SamePatternIsStableDifferentIsNot) {
  auto state = PatternStabilityState::Create();
  ASSERT_NE(state, nullptr);
  const auto pattern = Stripes(100, 16);
  int score = -1;
  EXPECT_EQ(CheckPatternStability(pattern, 100, 32, 2800, 2, *state, score), 0) << "first frame records";
  EXPECT_EQ(score, -1);
  EXPECT_EQ(CheckPatternStability(pattern, 100, 32, 2800, 2, *state, score), 0);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(CheckPatternStability(pattern, 100, 32, 2800, 2, *state, score), 1);
  // The vein moved by 8 rows: no agreement at offset (0, 0).
  EXPECT_EQ(CheckPatternStability(Stripes(100, 8), 100, 32, 2800, 2, *state, score), 0);
  EXPECT_EQ(score, 10000);
  EXPECT_EQ(state->counter, 0);
}

TEST(CheckPatternStabilityTest, PatternsWithoutVeinsAreNeverStable) {
  auto state = PatternStabilityState::Create();
  const std::vector<std::uint8_t> empty(64 * 32, kBackground);
  int score = 0;
  // The needed count is 1, so one steady comparison would already return 1. Two identical empty
  // patterns score 10000 instead, as there is no vein to agree on.
  EXPECT_EQ(CheckPatternStability(empty, 64, 32, 2800, 1, *state, score), 0);
  EXPECT_EQ(CheckPatternStability(empty, 64, 32, 2800, 1, *state, score), 0);
  EXPECT_EQ(score, 10000);
}

TEST(CheckPatternStabilityTest, OnlyTheCentralCutIsCompared) {
  auto state = PatternStabilityState::Create();
  auto first = Stripes(128, 16);
  auto second = first;
  for (int y = 0; y < kPatternRows; ++y) {
    // Fills columns 0 to 31 with vein in all rows, a large difference that must leave the score at
    // 0.
    for (int x = 0; x < 32; ++x) second[y * 128 + x] = kVein;  // left of columns 32..95
  }
  int score = -1;
  EXPECT_EQ(CheckPatternStability(first, 128, 32, 2800, 1, *state, score), 0);
  EXPECT_EQ(CheckPatternStability(second, 128, 32, 2800, 1, *state, score), 1);
  EXPECT_EQ(score, 0);
}

TEST(CheckPatternStabilityTest, BadArgumentsLeaveTheStateAlone) {
  auto state = PatternStabilityState::Create();
  // Large enough for both shapes below, so 129 columns and 31 rows are refused for their
  // dimensions and not for a short buffer. The third call is the one that runs short, by one byte.
  const std::vector<std::uint8_t> pattern(129 * 33, kVein);
  int score = 0;
  EXPECT_EQ(CheckPatternStability(pattern, 129, 32, 2800, 1, *state, score), -1);
  EXPECT_EQ(CheckPatternStability(pattern, 64, 31, 2800, 1, *state, score), -1);
  EXPECT_EQ(CheckPatternStability(std::span(pattern).first(64 * 32 - 1), 64, 32, 2800, 1, *state, score), -1);
  EXPECT_FALSE(state->started);
}

TEST(CompareTernaryPatternsTest, BestOffsetOfAShiftedCopy) {
  // A: two veins; B: the same moved 3 columns right and 1 row down.
  std::vector<std::uint8_t> a(64 * 32, kBackground), b(64 * 32, kBackground);
  for (int x = 5; x < 50; ++x) a[10 * 64 + x] = a[20 * 64 + x + 5] = kVein;
  for (int x = 8; x < 53; ++x) b[11 * 64 + x] = b[21 * 64 + x + 5] = kVein;
  TernaryComparison result;
  const TernaryPicture pa{a, 64, 32}, pb{b, 64, 32};
  EXPECT_EQ(CompareTernaryPatterns(pa, pb, {-5, 5, -3, 3}, result), 0);
  // The offset leads from B back to A, hence the negative signs for a move right and down.
  EXPECT_EQ(result.column_offset, -3);
  EXPECT_EQ(result.row_offset, -1);
  EXPECT_EQ(CompareTernaryPatterns(pa, pb, {0, 0, 0, 0}, result), 10000);
  // Central rows weigh 4: 45 pixels of each vein in rows 10/11 and 20/21.
  EXPECT_EQ(result.vein_sum, 4 * 45 * 4);
  EXPECT_EQ(result.mismatch, 4 * 45 * 4);
}

TEST(CompareTernaryPatternsTest, UndecidedPixelsNeverCount) {
  std::vector<std::uint8_t> a(64 * 32, kUndecided), b(64 * 32, kVein);
  for (int x = 0; x < 64; ++x) a[16 * 64 + x] = kVein;
  TernaryComparison result;
  // Row 16 is the one row decided in both pictures, and there both hold vein, so nothing is left
  // to disagree.
  EXPECT_EQ(CompareTernaryPatterns({a, 64, 32}, {b, 64, 32}, {}, result), 0);
  EXPECT_EQ(result.mismatch, 0);
  EXPECT_EQ(CompareTernaryPatterns({a, 64, 32}, {b, 64, 33}, {}, result), -1);
  // A column range from 1 to 0 is empty and is refused.
  EXPECT_EQ(CompareTernaryPatterns({a, 64, 32}, {b, 64, 32}, {1, 0, 0, 0}, result), -1);
  EXPECT_EQ(CompareTernaryPatterns({std::span(a).first(100), 64, 32}, {b, 64, 32}, {}, result), -1);
}

}  // namespace
}  // namespace torven::imaging
