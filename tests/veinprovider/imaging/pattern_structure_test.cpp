/*
 * Draws small vein patterns pixel by pixel and checks the segment statistics and structure class
 * the library derives from them. Drawing holds one byte a pixel; its drawing calls chain, then
 * Classify packs the bytes into vein and background planes for the classifier, while Thinned runs
 * the thinning alone. The thinning tests read that skeleton through Neighbours, where a single
 * neighbour marks the end of a line. Expected numbers follow from the drawn lengths, with the
 * longest length left out of the mean square.
 */
#include "veinprovider/imaging/pattern_structure.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/pattern_planes.h"

namespace torven::imaging {
namespace {

// A background pattern on which the tests draw veins.
class Drawing {
 public:
  explicit Drawing(int width = kCropWidth) : width_(width), pixels_(static_cast<std::size_t>(width) * kPatternRows) {}
  // Both corners are included, so Box(10, 5, 19, 5) sets ten pixels. Nothing is clipped: the
  // corners must lie inside the pattern.
  Drawing& Box(int left, int top, int right, int bottom, std::uint8_t value = kVein) {
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) pixels_[y * width_ + x] = value;
    }
    return *this;
  }
  Drawing& Ring(int cx, int cy, double radius, double thickness) {
    for (int y = 0; y < kPatternRows; ++y) {
      for (int x = 0; x < width_; ++x) {
        // Radius 10 and thickness 3 take the pixels whose distance from the centre is 8.5 to 11.5.
        if (std::abs(std::hypot(x - cx, y - cy) - radius) <= thickness / 2) pixels_[y * width_ + x] = kVein;
      }
    }
    return *this;
  }
  int Classify(SegmentStats& stats) const {
    std::array<std::uint32_t, 128> vein{}, background{};
    int w = 0, h = 0;
    EXPECT_EQ(PackPatternPlanes(pixels_, width_, kPatternRows, vein, background, w, h), 0);
    return ClassifyPatternStructure(vein, background, width_, kPatternRows, stats);
  }
  std::vector<std::uint8_t> Thinned() const {
    // ThinPattern works in place; the copy keeps the drawing whole, so the ring test can still
    // classify it afterwards.
    std::vector<std::uint8_t> copy = pixels_;
    EXPECT_EQ(ThinPattern(copy, width_, kPatternRows), 0);
    return copy;
  }

 private:
  int width_;
  std::vector<std::uint8_t> pixels_;
};

int Neighbours(const std::vector<std::uint8_t>& p, int width, int x, int y) {
  int count = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      // The bounds are tested before the pixel is read, so border pixels simply have fewer
      // neighbours.
      if ((dx || dy) && nx >= 0 && nx < width && ny >= 0 && ny < kPatternRows && p[ny * width + nx] == 255) ++count;
    }
  }
  return count;
}

TEST(PatternStructureTest, NoVeinPixelsMeanNoSegments) {
  SegmentStats stats;
  EXPECT_EQ(Drawing().Classify(stats), kStructureNoSegments);
  EXPECT_EQ(Drawing().Box(0, 0, 63, 31, kUndecided).Classify(stats), kStructureNoSegments);
}

TEST(PatternStructureTest, OneStraightVeinIsOneSegmentOfClassZero) {
  SegmentStats stats;
  EXPECT_EQ(Drawing().Box(0, 16, 63, 16).Classify(stats), 0);
  EXPECT_EQ(stats.segments, 1);
  EXPECT_EQ(stats.longest, 64);
  EXPECT_EQ(stats.mean_square, 0.0) << "the longest length is left out, so nothing is averaged";
}

TEST(PatternStructureTest, SegmentsOfTenAndSixtyFourGiveClassThree) {
  SegmentStats stats;
  // Only the 10 goes into the squares: 10^2 = 100 and 1 / 100 = 0.01, while the mean length takes
  // both, (10 + 64) / 2 = 37.
  EXPECT_EQ(Drawing().Box(10, 5, 19, 5).Box(0, 20, 63, 20).Classify(stats), 3);
  EXPECT_EQ(stats.segments, 2);
  EXPECT_EQ(stats.longest, 64);
  EXPECT_EQ(stats.shortest, 10);
  EXPECT_EQ(stats.mean_length, 37);
  EXPECT_DOUBLE_EQ(stats.mean_square, 100.0);
  EXPECT_DOUBLE_EQ(stats.mean_inverse_square, 0.01);
}

TEST(PatternStructureTest, ClassFollowsTheMeanSquareThresholds) {
  // Two short veins of lengths a and b beside one long one: the statistic
  // is (a^2 + b^2) / 2; the classes change at 26.5, 34.2 and 60.
  struct Case {
    int a, b;
    double mean_square;
    int expected_class;
  };
  for (const Case& c : std::array<Case, 7>{{{1, 1, 1, 0},
                                            {5, 5, 25, 0},
                                            {5, 6, 30.5, 1},
                                            {6, 6, 36, 2},
                                            {7, 8, 56.5, 2},
                                            {8, 8, 64, 3},
                                            {20, 30, 650, 3}}}) {
    SegmentStats stats;
    Drawing drawing;
    // Box includes its right edge, hence the - 1: a = 5 covers columns 2 to 6. The rows lie far
    // apart, so the three veins stay separate segments.
    drawing.Box(0, 16, 63, 16).Box(2, 4, 2 + c.a - 1, 4).Box(2, 27, 2 + c.b - 1, 27);
    EXPECT_EQ(drawing.Classify(stats), c.expected_class) << c.a << "," << c.b;
    EXPECT_DOUBLE_EQ(stats.mean_square, c.mean_square) << c.a << "," << c.b;
  }
}

TEST(PatternStructureTest, EqualLengthsGiveClassZero) {
  SegmentStats stats;
  // All three veins share the longest length and all are left out; dropping just one would give a
  // mean square of 4096 and class 3.
  EXPECT_EQ(Drawing().Box(0, 4, 63, 4).Box(0, 16, 63, 16).Box(0, 28, 63, 28).Classify(stats), 0);
  EXPECT_EQ(stats.segments, 3);
  EXPECT_EQ(stats.mean_square, 0.0);
}

TEST(PatternStructureTest, ThinningKeepsAThickBarAsOneLine) {
  const auto skeleton = Drawing().Box(6, 12, 57, 18).Thinned();
  int ends = 0;
  for (int y = 0; y < kPatternRows; ++y) {
    for (int x = 0; x < kCropWidth; ++x) {
      if (skeleton[y * kCropWidth + x] != 255) continue;
      EXPECT_TRUE(x >= 6 && x <= 57 && y >= 12 && y <= 18) << "outside the bar at " << x << "," << y;
      ends += Neighbours(skeleton, kCropWidth, x, y) == 1 ? 1 : 0;
    }
  }
  // The six columns at either end are not held to one pixel, since thinning can shorten or bend a
  // line there.
  for (int x = 12; x <= 51; ++x) {
    int on = 0;
    for (int y = 0; y < kPatternRows; ++y) on += skeleton[y * kCropWidth + x] == 255 ? 1 : 0;
    EXPECT_EQ(on, 1) << "column " << x << " of the line";
  }
  EXPECT_EQ(ends, 2) << "one line: two ends";
}

TEST(PatternStructureTest, ThinningKeepsARingAsOneLoop) {
  const Drawing ring = Drawing().Ring(32, 16, 10, 3);
  const auto skeleton = ring.Thinned();
  int pixels = 0;
  for (int y = 0; y < kPatternRows; ++y) {
    for (int x = 0; x < kCropWidth; ++x) {
      if (skeleton[y * kCropWidth + x] != 255) continue;
      ++pixels;
      EXPECT_GE(Neighbours(skeleton, kCropWidth, x, y), 2) << "a loop has no end at " << x << "," << y;
    }
  }
  // Guards against a ring that has shrunk to a small loop, which would still have no ends.
  EXPECT_GT(pixels, 40);
  SegmentStats stats;
  EXPECT_EQ(ring.Classify(stats), 0);
  EXPECT_EQ(stats.segments, 1);
  EXPECT_EQ(stats.longest, pixels + 1) << "the loop closes onto its first point";
}

TEST(PatternStructureTest, BranchesCutTheSkeletonIntoSegments) {
  SegmentStats stats;
  const int result = Drawing().Box(4, 16, 59, 16).Box(31, 2, 31, 29).Classify(stats);
  EXPECT_GE(result, 0);
  EXPECT_GE(stats.segments, 4) << "four arms meet at the crossing";
}

TEST(PatternStructureTest, ALineBetweenTwoBranchPointsIsOneSegment) {
  // An H. Thinning takes the two junction pixels of the uprights, so the
  // bar's ends (11,16) and (49,16) are the branch points. Each arm of 7
  // pixels runs from its end to its branch point (8 points), the bar from
  // one branch point to the other (39 points).
  SegmentStats stats;
  const int result = Drawing().Box(10, 9, 10, 23).Box(50, 9, 50, 23).Box(11, 16, 49, 16).Classify(stats);
  EXPECT_EQ(stats.segments, 5);
  EXPECT_EQ(stats.longest, 39);
  EXPECT_EQ(stats.shortest, 8);
  // Each arm gives 8^2 = 64; counting the bar as well would raise the mean to (4 * 64 + 39^2) / 5
  // = 355.4.
  EXPECT_DOUBLE_EQ(stats.mean_square, 64.0);
  EXPECT_EQ(result, 3) << "the arms alone are averaged";
}

TEST(PatternStructureTest, WidePatternsAreJudgedOnTheirCentralColumns) {
  SegmentStats stats;
  // Width 100: columns 18..81 are looked at.
  EXPECT_EQ(Drawing(100).Box(0, 10, 17, 10).Box(82, 20, 99, 20).Classify(stats), kStructureNoSegments);
  EXPECT_EQ(Drawing(100).Box(0, 16, 99, 16).Classify(stats), 0);
  EXPECT_EQ(stats.longest, 64);
}

TEST(PatternStructureTest, BadArgumentsAreRefused) {
  std::array<std::uint32_t, 128> planes{};
  SegmentStats stats;
  // All but the empty size miss by one column or row: 129 columns would need a fifth word a row.
  for (const auto& [width, height] : std::array<std::array<int, 2>, 5>{{{63, 32}, {129, 32}, {64, 31}, {64, 33}, {0, 0}}}) {
    EXPECT_EQ(ClassifyPatternStructure(planes, planes, width, height, stats), -1) << width << "x" << height;
  }
  // Two words a row for 32 rows make 64, so this plane is one word short.
  EXPECT_EQ(ClassifyPatternStructure(std::span(planes).first(63), planes, 64, 32, stats), -1) << "short plane";
  std::vector<std::uint8_t> picture(10);
  // 5 x 3 needs 15 pixels and the picture has 10; 2 x 5 fits exactly, so there the shape itself is
  // refused.
  EXPECT_EQ(ThinPattern(picture, 5, 3), -1);
  EXPECT_EQ(ThinPattern(picture, 2, 5), -1);
}

}  // namespace
}  // namespace torven::imaging
