/*
 * Checks which points LineDDA hands to its callback and in what order. Walk gathers them into a
 * vector, which the tests compare with short lists worked out by hand or, for longer lines in
 * several directions, with the exact line computed in floating point. A last test passes no
 * callback at all.
 */
#include "platform/line_dda.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace torven::platform {
namespace {

using Points = std::vector<std::pair<int, int>>;

// The lambda captures nothing, so it can be passed as a plain function pointer; the vector reaches
// it through the data argument instead.
Points Walk(int x1, int y1, int x2, int y2) {
  Points points;
  LineDDA(x1, y1, x2, y2, [](int x, int y, void* data) { static_cast<Points*>(data)->emplace_back(x, y); },
          &points);
  return points;
}

TEST(LineDdaTest, VisitsFromTheStartUpToButNotTheEnd) {
  EXPECT_EQ(Walk(0, 0, 4, 0), (Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(Walk(3, 3, 3, 0), (Points{{3, 3}, {3, 2}, {3, 1}}));
  EXPECT_EQ(Walk(0, 0, -3, -3), (Points{{0, 0}, {-1, -1}, {-2, -2}}));
}

TEST(LineDdaTest, ZeroLengthLineVisitsNothing) { EXPECT_TRUE(Walk(5, 7, 5, 7).empty()); }

TEST(LineDdaTest, ShallowLineRoundsHalvesAwayFromTheStart) {
  // Slope 1/2: the true row is 0, 0.5, 1, 1.5 at columns 0..3.
  EXPECT_EQ(Walk(0, 0, 4, 2), (Points{{0, 0}, {1, 1}, {2, 1}, {3, 2}}));
  // Mirrors the case above and settles ties for falling lines: at column 1 the true row is -0.5
  // and -1 is expected. Rounding by floor(y + 0.5) would give 0 there and fail.
  EXPECT_EQ(Walk(0, 0, 4, -2), (Points{{0, 0}, {1, -1}, {2, -1}, {3, -2}}));
}

// Every walk steps one pixel along the longer axis, never strays more than
// half a pixel from the true line, and visits max(|dx|, |dy|) points.
TEST(LineDdaTest, PointsFollowTheTrueLineForAllDirections) {
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{
           {244, 7}, {244, -131}, {-13, 200}, {5, -5}, {1, 100}, {-244, 0}, {17, 29}, {-29, -17}}) {
    const Points points = Walk(10, 20, 10 + dx, 20 + dy);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // This has to be an ASSERT, because the loop below indexes points up to steps - 1 and would
    // run past the end of a shorter vector.
    ASSERT_EQ(static_cast<int>(points.size()), steps) << dx << "," << dy;
    EXPECT_EQ(points.front(), std::make_pair(10, 20));
    for (int i = 0; i < steps; ++i) {
      // Converting to double first keeps the fraction. For {244, 7} at i = 122 the true point is
      // (132, 23.5), where rows 23 and 24 both pass; which way a tie goes is left to the test
      // above.
      const double true_x = 10 + static_cast<double>(dx) * i / steps;
      const double true_y = 20 + static_cast<double>(dy) * i / steps;
      EXPECT_LE(std::abs(points[i].first - true_x), 0.5) << dx << "," << dy << " point " << i;
      EXPECT_LE(std::abs(points[i].second - true_y), 0.5) << dx << "," << dy << " point " << i;
      if (i > 0) {
        EXPECT_LE(std::abs(points[i].first - points[i - 1].first), 1);
        EXPECT_LE(std::abs(points[i].second - points[i - 1].second), 1);
      }
    }
  }
}

// There is nothing to compare; the test passes if the call returns without crashing.
TEST(LineDdaTest, NullCallbackIsIgnored) { LineDDA(0, 0, 10, 10, nullptr, nullptr); }

}  // namespace
}  // namespace torven::platform
