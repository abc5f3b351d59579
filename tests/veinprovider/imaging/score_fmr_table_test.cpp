// The score-to-rate table and its search: the pinned rows, the runs the
// security levels' thresholds land on, and the highest score each
// threshold accepts.
#include "veinprovider/imaging/score_fmr_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace torven::imaging {
namespace {

TEST(ScoreFmrTableTest, PinnedRowsAndShape) {
  const std::vector<std::pair<int, std::int32_t>> rows = {
      {0, 0},           {3, 0},           {9, 0},            {10, 1},            {100, 16},         {1000, 160},        {2000, 319},
      {2671, 427},      {2797, 447},      {2859, 457},       {3000, 479},        {3050, 487},
      {3100, 908},      {3154, 2049},     {3200, 3935},      {3300, 14135},      {3331, 21097},
      {3400, 51090},    {3500, 164144},   {3521, 208714},    {3523, 214139},     {3750, 2483840},
      {4000, 24696607}, {4500, 564113579}, {5000, 1847712448}, {6000, 2147480387}, {6500, 0x7FFFFFFF},
      {10000, 0x7FFFFFFF}};
  for (const auto& [score, fmr] : rows) EXPECT_EQ(ScoreToFmrTable[static_cast<std::size_t>(score)], fmr) << score;
  // Rates may repeat but never fall; both the search for a run and the walk to the highest score
  // below rest on this.
  for (std::size_t s = 1; s < ScoreToFmrTable.size(); ++s) ASSERT_LE(ScoreToFmrTable[s - 1], ScoreToFmrTable[s]) << s;
  EXPECT_LT(ScoreToFmrTable[6281], 0x7FFFFFFF);
  // From 6282 on, each score has the largest 32-bit value.
  EXPECT_EQ(ScoreToFmrTable[6282], 0x7FFFFFFF);
  // About 0.16 per score step in the linear part.
  for (int s = 4; s <= 3050; s += 97) EXPECT_NEAR(ScoreToFmrTable[static_cast<std::size_t>(s)], 0.16 * s, 2.0) << s;
}

TEST(ScoreFmrTableTest, FindRunStartLandsWhereTheLevelsExpect) {
  // The result is the first score of a run of equal rates: 427 fills 2671 to 2677. A rate missing
  // from the table can land on either side, as 2072 ends at 3154, whose rate is 2049, but 20864 at
  // 3331, whose rate is 21097.
  const std::vector<std::pair<std::int32_t, int>> cases = {
      {2072, 3154}, {20864, 3331}, {427, 2671}, {447, 2797}, {457, 2859}, {214139, 3523},
      {0, 0},       {-5, 0},       {0x7FFFFFFF, 6282}};
  for (const auto& [value, index] : cases) {
    EXPECT_EQ(FindRunStart(value, ScoreToFmrTable, 0, kMaxScore), index) << value;
  }
  // Small tables: the run start is found from anywhere inside the run; a
  // value between entries lands on the run where the search stops.
  const std::vector<std::int32_t> table = {1, 2, 2, 2, 2, 2, 2, 9};
  EXPECT_EQ(FindRunStart(2, table, 0, 7), 1);
  EXPECT_EQ(FindRunStart(100, table, 0, 7), 7);
  // 5 lies between the 2 at index 6 and the 9 at index 7; the search stops on the 9.
  EXPECT_EQ(FindRunStart(5, table, 0, 7), 7);
  EXPECT_EQ(FindRunStart(0, table, 0, 7), 0);
}

TEST(ScoreFmrTableTest, HighestMatchingScoreForEachSecurityLevel) {
  // A probe matches when table[score] <= threshold.
  auto highest = [](std::int32_t threshold) {
    // Looks one score ahead and stops before the first rate above the threshold; the bound is
    // tested first, so the table is not read past its end.
    int score = 0;
    while (score < kMaxScore && ScoreToFmrTable[static_cast<std::size_t>(score + 1)] <= threshold) ++score;
    return score;
  };
  // Compare the run starts above: 457 begins at 2859 but is accepted up to 2864, and 20864 stops
  // at 3330, one short of the run it landed on.
  const std::vector<std::pair<std::int32_t, int>> levels = {
      {208597, 3520}, {20864, 3330}, {2072, 3154}, {457, 2864}, {447, 2802},
      {214139, 3523}, {21447, 3333}, {2119, 3155}, {477, 2990}, {427, 2677}};
  for (const auto& [threshold, score] : levels) EXPECT_EQ(highest(threshold), score) << threshold;
}

TEST(ScoreFmrTableTest, ClassifyScoreMargin) {
  struct Case {
    int score, threshold, expected;
  };
  // Thresholds below 2460 and values outside 0 to 10000 are refused. At threshold 3000, a score 1
  // to 541 below it gives 1, 542 to 1334 gives 2 and 1335 or more gives 3; a score at or above the
  // threshold gives 0.
  for (const Case& c : std::vector<Case>{{-1, 3000, -1},
                                         {10001, 3000, -1},
                                         {100, -1, -1},
                                         {100, 2459, -1},
                                         {100, 10001, -1},
                                         {100, 2460, 3},
                                         {3000, 3000, 0},
                                         {3100, 3000, 0},
                                         {2999, 3000, 1},
                                         {2459, 3000, 1},
                                         {2458, 3000, 2},
                                         {1666, 3000, 2},
                                         {1665, 3000, 3},
                                         {0, 10000, 3}}) {
    EXPECT_EQ(ClassifyScoreMargin(c.score, c.threshold), c.expected) << c.score << " " << c.threshold;
  }
}

}  // namespace
}  // namespace torven::imaging
