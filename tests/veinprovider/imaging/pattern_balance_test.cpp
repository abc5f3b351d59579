#include "veinprovider/imaging/pattern_balance.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "veinprovider/imaging/image_format.h"

namespace torven::imaging {
namespace {

TEST(PatternBalanceTest, OnlyBackgroundGivesTheCappedGapMeasure) {
  const std::vector<std::uint8_t> pattern(64 * 32, kBackground);
  PatternBalance balance;
  ASSERT_EQ(MeasurePatternBalance(pattern, 64, 32, balance), 3);
  EXPECT_EQ(balance.vein_count, 0);
  EXPECT_EQ(balance.undecided_share, 10000);
  EXPECT_EQ(balance.gap_measure, 10000);  // 56 columns x (32 - 6)^2, capped
}

TEST(PatternBalanceTest, CountsOnlyTheCentralColumns) {
  // Width 100: columns 18..81 count. Vein left of them, undecided inside.
  std::vector<std::uint8_t> pattern(100 * 32, kBackground);
  for (int y = 0; y < 32; ++y) {
    pattern[y * 100 + 17] = kVein;
    pattern[y * 100 + 18] = kVein;
    pattern[y * 100 + 19] = kUndecided;
    pattern[y * 100 + 20] = kUndecided;
    pattern[y * 100 + 21] = kUndecided;
    pattern[y * 100 + 82] = kVein;
  }
  PatternBalance balance;
  ASSERT_EQ(MeasurePatternBalance(pattern, 100, 32, balance), 3);
  EXPECT_EQ(balance.vein_count, 32);
  EXPECT_EQ(balance.undecided_share, 96 * 10000 / 128);
}

// One column of a 9-wide pattern is walked for gaps (columns 4 .. 4), so a
// column drawn as text tells the whole measure: '#' vein, '+' undecided,
// '.' background.
int GapOf(const std::string& column) {
  const int height = static_cast<int>(column.size());
  std::vector<std::uint8_t> pattern(static_cast<std::size_t>(9) * height, kVein);
  for (int y = 0; y < height; ++y) {
    pattern[y * 9 + 4] = column[y] == '#' ? kVein : column[y] == '+' ? kUndecided : kBackground;
  }
  PatternBalance balance;
  EXPECT_EQ(MeasurePatternBalance(pattern, 9, height, balance), 3);
  return balance.gap_measure;
}

TEST(PatternBalanceTest, GapRules) {
  struct Case {
    const char* column;
    int gap;
  };
  for (const Case& c : std::array<Case, 9>{{
           {"#..........#", 16},         // 10 between veins: (10-6)^2
           {"#......#", 0},              // 6 is not more than 6
           {"#.......#", 1},             // 7
           {"........#", 4},             // from the top: 8
           {"+.......#", 4},             // the top row opens a gap even undecided
           {"#.........", 9},            // to the bottom: 9
           {"#+.......#", 1},            // an undecided pixel after a vein opens no gap
           {"#.++++++.#", 4},            // undecided pixels grow an open gap
           {"#.......#.......#", 2},     // two gaps of 7
       }}) {
    EXPECT_EQ(GapOf(c.column), c.gap) << c.column;
  }
}

TEST(PatternBalanceTest, BadSizesAreRefused) {
  const std::vector<std::uint8_t> pattern(64 * 32, kVein);
  PatternBalance balance;
  balance.vein_count = -5;
  EXPECT_EQ(MeasurePatternBalance(pattern, 0, 32, balance), -1);
  EXPECT_EQ(MeasurePatternBalance(pattern, 64, 33, balance), -1);
  EXPECT_EQ(MeasurePatternBalance(pattern, 5000, 1, balance), -1);
  EXPECT_EQ(balance.vein_count, -5);
}

}  // namespace
}  // namespace torven::imaging
