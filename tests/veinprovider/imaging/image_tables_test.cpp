// Pinned table entries; the expected values were computed with python3
// (math.atan / math.cos / math.sin, truncated), except the entries the
// tables keep on purpose as earlier templates were made with them.
#include "veinprovider/imaging/image_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace torven::imaging {
namespace {

// The index is a slope in 1/1024 and the entry its angle in tenths of a degree, cut off. Index 512
// is a slope of one half: the arctangent is 26.565 degrees, which gives 265.
TEST(ImageTablesTest, SlopeAngleTable) {
  const std::array<int, 10> first = {0, 0, 1, 1, 2, 2, 3, 3, 4, 5};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(SlopeAngleTable(k), first[k]) << k;
  EXPECT_EQ(SlopeAngleTable(100), 55);
  EXPECT_EQ(SlopeAngleTable(512), 265);
  EXPECT_EQ(SlopeAngleTable(1024), 449);  // not 450: the table stops short of 45 degrees
}

// The index is an angle in tenths of a degree and the entries are scaled by 4096. At 120 (12
// degrees) the cosine gives 4006.5 and the sine 851.6, cut to 4006 and 851. Cutting goes toward
// zero, so index -1 has the sine -7. The entries with a remark differ from this rule and must stay
// as they are.
TEST(ImageTablesTest, RotationTablesKeepTheirExceptions) {
  struct Case {
    int index, cos, sin;
  };
  for (const Case& c : std::array<Case, 12>{{
           {0, 4096, 0},
           {-1, 4095, -7},
           {120, 4006, 851},
           {121, 4004, 858},  // plain truncation gives cos 4005
           {-121, 4004, -858},
           {122, 4003, 865},
           {300, 3547, 2048},  // 2047
           {-300, 3547, -2048},
           {345, 3375, 2320},  // 2319
           {-345, 3375, -2320},
           {407, 3105, 2671},  // 2670
           {450, 2896, 2896},
       }}) {
    EXPECT_EQ(Cos4096(c.index), c.cos) << c.index;
    EXPECT_EQ(Sin4096(c.index), c.sin) << c.index;
  }
  // The exception at 407 holds on the negative side too, with the sign turned, while the cosine is
  // the same for both signs.
  EXPECT_EQ(Sin4096(-407), -2671);
  EXPECT_EQ(Cos4096(-450), 2896);
}

// Both measures grow with the difference and flatten toward the ends. They reach 64 where the
// difference equals the number in the function's name, 7 or 5, so the second one rises faster.
TEST(ImageTablesTest, ValleyAngles) {
  for (const auto& [d, v7, v5] : std::array<std::array<int, 3>, 9>{{{0, 0, 0},
                                                                     {1, 11, 16},
                                                                     {3, 33, 44},
                                                                     {5, 50, 64},
                                                                     {7, 64, 77},
                                                                     {20, 101, 108},
                                                                     {-20, -101, -108},
                                                                     {255, 126, 127},
                                                                     {-255, -126, -127}}}) {
    EXPECT_EQ(ValleyAngle7(d), v7) << d;
    EXPECT_EQ(ValleyAngle5(d), v5) << d;
    // The raw tables cannot be indexed by a negative difference, so entry 0 stands for -255, entry
    // 255 for 0 and entry 510 for 255.
    EXPECT_EQ(ValleyAngle7Table()[d + 255], v7);
    EXPECT_EQ(ValleyAngle5Table()[d + 255], v5);
  }
}

// The valley marker looks each difference up once and takes the measure
// the other way round as its negation.
TEST(ImageTablesTest, ValleyAnglesAreOdd) {
  // Starting at 0 also pins the middle entry to zero, the only value that equals its own negation.
  for (int d = 0; d <= 255; ++d) {
    EXPECT_EQ(ValleyAngle7(-d), -ValleyAngle7(d)) << d;
    EXPECT_EQ(ValleyAngle5(-d), -ValleyAngle5(d)) << d;
  }
}

TEST(ImageTablesTest, EdgeColumnOffsetBands) {
  // (first row, last row, offset): shorter tracks toward the frame's edges.
  for (const auto& [first, last, offset] : std::array<std::array<int, 3>, 17>{{{0, 0, -8},
                                                                                {1, 2, -7},
                                                                                {3, 3, -6},
                                                                                {4, 6, -5},
                                                                                {7, 9, -4},
                                                                                {10, 14, -3},
                                                                                {15, 20, -2},
                                                                                {21, 29, -1},
                                                                                {30, 111, 0},
                                                                                {112, 120, -1},
                                                                                {121, 126, -2},
                                                                                {127, 131, -3},
                                                                                {132, 134, -4},
                                                                                {135, 137, -5},
                                                                                {138, 138, -6},
                                                                                {139, 140, -7},
                                                                                {141, 141, -8}}}) {
    // The bands cover rows 0 to 141 without a gap and mirror each other: a row and 141 minus that
    // row share an offset, as rows 29 and 112 do with -1.
    for (int row = first; row <= last; ++row) EXPECT_EQ(EdgeColumnOffset(row), offset) << row;
  }
}

// Entries are the function times 65536, cut off, so double rounding shows. The computed sine of 30
// degrees falls just short of one half and gives 32767, while the computed cosine of 60 degrees
// lies just above it and gives 32768. Rounding to nearest would change the first of these, and
// also the entry for 1 degree, 1143.76.
TEST(ImageTablesTest, HoughTablesAreSixteenDotSixteen) {
  EXPECT_EQ(HoughSin(1), 1143);
  EXPECT_EQ(HoughSin(30), 32767);
  EXPECT_EQ(HoughSin(45), 46340);
  EXPECT_EQ(HoughSin(90), 65536);
  EXPECT_EQ(HoughSin(180), 0);
  EXPECT_EQ(HoughSin(270), -65536);
  EXPECT_EQ(HoughCos(0), 65536);
  EXPECT_EQ(HoughCos(60), 32768);
  EXPECT_EQ(HoughCos(90), 0);
  EXPECT_EQ(HoughCos(180), -65536);
}

TEST(ImageTablesTest, PatternRowWeights) {
  for (int row = 0; row < 32; ++row) {
    // Four rows at each end have 0, the next four inward 1 and the sixteen in the middle 2. The
    // order of the tests matters: rows 0 to 3 also satisfy row < 8 and must be caught first.
    const int expected = (row < 4 || row >= 28) ? 0 : (row < 8 || row >= 24) ? 1 : 2;
    EXPECT_EQ(PatternRowWeightExponent(row), expected) << row;
  }
}

}  // namespace
}  // namespace torven::imaging
