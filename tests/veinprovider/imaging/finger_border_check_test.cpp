#include "veinprovider/imaging/finger_border_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/veinprovider/imaging/painted_images.h"

namespace torven::imaging {
namespace {

using testing::Frame;

// A band of grey 150 between rows top(x) and bottom(x) on a ground of 10.
Frame Band(const std::function<double(int)>& top, const std::function<double(int)>& bottom) {
  Frame frame = testing::Flat(10);
  for (int x = 0; x < kImageWidth; ++x) {
    for (int y = 0; y < kImageHeight; ++y) {
      if (y >= std::lround(top(x)) && y <= std::lround(bottom(x))) testing::At(frame, x, y) = 150;
    }
  }
  return frame;
}

double Tilted(double row, double degrees, int x) { return row + std::tan(degrees * std::numbers::pi / 180) * (x - 122); }

class FingerBorderCheckTest : public ::testing::Test {
 protected:
  int Check(const Frame& frame) { return CheckFingerEdges(frame, result_, accumulator_); }
  EdgeResult result_;
  HoughAccumulator accumulator_;
};

TEST_F(FingerBorderCheckTest, StraightParallelBordersAreFound) {
  EXPECT_EQ(Check(Band([](int) { return 35; }, [](int) { return 105; })), 0);
  EXPECT_EQ(result_.angle_degrees, 0.0);
  EXPECT_GT(result_.upper_votes, 150);
  EXPECT_GT(result_.lower_votes, 150);
  EXPECT_EQ(result_.upper_step, 0);
  EXPECT_EQ(result_.lower_step, 0);
  EXPECT_EQ(result_.border_touch, 0);
  // Both tilted alike: still parallel.
  EXPECT_EQ(Check(Band([](int x) { return Tilted(35, 3, x); }, [](int x) { return Tilted(105, 3, x); })), 0);
  EXPECT_LT(result_.angle_degrees, 1.45);
}

TEST_F(FingerBorderCheckTest, NonParallelOrUnsteadyBordersAreNot) {
  struct Case {
    const char* name;
    std::function<double(int)> top, bottom;
  };
  for (const Case& c : std::vector<Case>{
           {"upper border tilted 2 degrees", [](int x) { return Tilted(35, 2, x); }, [](int) { return 105; }},
           {"lower border tilted 2 degrees", [](int) { return 35; }, [](int x) { return Tilted(105, -2, x); }},
           {"upper step of 4 rows at column 190", [](int x) { return x <= 190 ? 39 : 35; }, [](int) { return 105; }},
           {"lower step of 3 rows", [](int) { return 35; }, [](int x) { return x <= 185 ? 105 : 108; }},
           {"wavy borders", [](int x) { return 35 + 6 * std::sin(x / 15.0); }, [](int x) { return 105 + 6 * std::sin(x / 15.0); }},
       }) {
    EXPECT_EQ(Check(Band(c.top, c.bottom)), 1) << c.name;
  }
  EXPECT_EQ(Check(Band([](int x) { return Tilted(35, 2, x); }, [](int) { return 105; })), 1);
  EXPECT_NEAR(result_.angle_degrees, 2.0, 0.5);
  // Only a border moving outward to the right is a step.
  EXPECT_EQ(Check(Band([](int x) { return x <= 190 ? 35 : 39; }, [](int) { return 105; })), 0);
  EXPECT_EQ(result_.upper_step, 0);
  EXPECT_EQ(Check(Band([](int x) { return x <= 190 ? 39 : 35; }, [](int) { return 105; })), 1);
  EXPECT_EQ(result_.upper_step, 4);
}

TEST_F(FingerBorderCheckTest, BorderAtTheFrameEdgeSetsTheTouchFlag) {
  EXPECT_EQ(Check(Band([](int x) { return x >= 185 ? 0 : 35; }, [](int) { return 105; })), 1);
  EXPECT_EQ(result_.border_touch, 1);
  EXPECT_EQ(Check(Band([](int) { return 35; }, [](int x) { return x >= 185 ? 141 : 105; })), 1);
  EXPECT_EQ(result_.border_touch, 1);
}

// The lower border reaches the frame's bottom at the right end: there is no
// column to its right to repair it from, so it stays as it is.
TEST_F(FingerBorderCheckTest, BordersLeavingTheFrameAtTheRightEndAreLeftAlone) {
  EXPECT_EQ(Check(Band([](int x) { return x >= 236 ? 5 : 35; }, [](int x) { return x >= 236 ? 141 : 105; })), 0);
  EXPECT_GT(result_.lower_votes, 150);
  EXPECT_GT(result_.upper_votes, 150);
}

// Borders that reach the frame's edge for 20 interior columns are repaired
// from the first good column to their right, each column alike: the lower
// to 105 - 1, the upper to 35 + 1, never from a column repaired before.
TEST_F(FingerBorderCheckTest, BordersAtTheFrameEdgeTakeTheirRightNeighboursRow) {
  const auto gap = [](int x) { return x >= 100 && x < 120; };
  ASSERT_EQ(Check(Band([&](int x) { return gap(x) ? 0 : 35; }, [&](int x) { return gap(x) ? 141 : 105; })), 0);
  std::array<std::int32_t, kImageWidth> lower{};
  std::array<std::int32_t, kImageWidth> upper{};
  for (int x = 0; x < kImageWidth; ++x) {
    lower[x] = gap(x) ? 104 : 105;
    upper[x] = gap(x) ? 36 : 35;
  }
  HoughAccumulator accumulator;
  double lower_angle = 0;
  double upper_angle = 0;
  EXPECT_EQ(result_.lower_votes, FitEdgeLine(lower, accumulator, lower_angle));
  EXPECT_EQ(result_.upper_votes, FitEdgeLine(upper, accumulator, upper_angle));
  EXPECT_NEAR(result_.angle_degrees, std::abs(lower_angle - upper_angle) * 180 / std::numbers::pi, 1e-9);
}

TEST_F(FingerBorderCheckTest, BlankFrames) {
  // Bright everywhere: no border at all, both lie on the frame's edge.
  EXPECT_EQ(Check(testing::Flat(200)), 1);
  EXPECT_EQ(result_.border_touch, 1);
  // Black everywhere: both borders are found at once at row 71, straight.
  EXPECT_EQ(Check(testing::Flat(0)), 0);
  EXPECT_EQ(result_.border_touch, 0);
}

TEST_F(FingerBorderCheckTest, ShortImageIsRefused) {
  const std::vector<std::uint8_t> image(kImageBytes - 1, 100);
  EXPECT_EQ(CheckFingerEdges(image, result_, accumulator_), -1);
}

TEST(FitEdgeLineTest, LongestRunAndAngleOfABorder) {
  HoughAccumulator accumulator;
  std::array<std::int32_t, kImageWidth> level{};
  level.fill(60);
  double angle = 99;
  EXPECT_EQ(FitEdgeLine(level, accumulator, angle), kImageWidth);
  EXPECT_EQ(angle, 0.0);

  std::array<std::int32_t, kImageWidth> sloped{};
  for (int x = 0; x < kImageWidth; ++x) sloped[x] = 30 + x / 4;  // slope 1/4
  EXPECT_GT(FitEdgeLine(sloped, accumulator, angle), 200);
  EXPECT_NEAR(angle, std::atan(0.25), 0.01);

  // Broken in the middle: the longer piece counts.
  std::array<std::int32_t, kImageWidth> broken = level;
  for (int x = 150; x < kImageWidth; ++x) broken[x] = 90;
  EXPECT_EQ(FitEdgeLine(broken, accumulator, angle), 150);

  // Scattered rows gather no line of 60 votes: angle untouched.
  std::array<std::int32_t, kImageWidth> scattered{};
  for (int x = 0; x < kImageWidth; ++x) scattered[x] = (x * 37) % 141;
  angle = 99;
  EXPECT_EQ(FitEdgeLine(scattered, accumulator, angle), 0);
  EXPECT_EQ(angle, 99);

  // Rows far outside the frame vote nowhere.
  std::array<std::int32_t, kImageWidth> wild{};
  wild.fill(2000000000);
  EXPECT_EQ(FitEdgeLine(wild, accumulator, angle), 0);
  EXPECT_EQ(FitEdgeLine(std::span(level).first(243), accumulator, angle), 0);
}

}  // namespace
}  // namespace torven::imaging
