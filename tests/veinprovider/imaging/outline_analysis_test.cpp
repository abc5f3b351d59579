#include "veinprovider/imaging/outline_analysis.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/veinprovider/imaging/painted_images.h"

namespace torven::imaging {
namespace {

using testing::Frame;

// A reference frame: a finger band over rows 30..111 (grey 90) on a dark
// ground, where the tests paint saturated spots.
Frame ReferenceFrame() {
  Frame frame = testing::Flat(10);
  testing::PaintRect(frame, 0, 30, kImageWidth, 112, 90);
  return frame;
}

TEST(AnalyseOutlineTest, Criteria) {
  struct Case {
    const char* name;
    PixelRect spot;       // painted 255
    std::uint8_t centre;  // painted at the spot's centre pixel
    PixelRect surround;   // painted 230 when not empty
    int code;
  };
  const PixelRect none{};
  for (const Case& c : std::vector<Case>{
           {"no bright pixels", none, 0, none, kOutlineNoSpot},
           {"5 x 5 found", {100, 60, 105, 65}, 255, none, kOutlineSpotFound},
           {"4 x 5 too small", {100, 60, 104, 65}, 255, none, kOutlineArea},
           {"14 x 14 too large", {100, 50, 114, 64}, 255, none, kOutlineArea},
           {"centre 249", {100, 60, 105, 65}, 249, none, kOutlineCentre},
           {"centre 250", {100, 60, 105, 65}, 250, none, kOutlineSpotFound},
           {"10 x 3 too flat", {100, 60, 110, 63}, 255, none, kOutlineAspect},
           {"4 x 8 upright", {100, 60, 104, 68}, 255, none, kOutlineSpotFound},
           {"3 x 8 too narrow", {100, 60, 103, 68}, 255, none, kOutlineAspect},
           {"next to the border", {100, 31, 105, 36}, 255, none, kOutlinePosition},
           {"bright beside it", {100, 60, 105, 65}, 255, {60, 55, 140, 70}, kOutlineContrast},
       }) {
    Frame frame = ReferenceFrame();
    if (c.surround.right > 0) {
      testing::PaintRect(frame, c.surround.left, c.surround.top, c.surround.right, c.surround.bottom, 230);
    }
    if (c.spot.right > 0) {
      testing::PaintRect(frame, c.spot.left, c.spot.top, c.spot.right, c.spot.bottom, 255);
      const int cx = c.spot.left + (c.spot.right - c.spot.left) / 2;
      const int cy = c.spot.top + (c.spot.bottom - c.spot.top) / 2;
      testing::At(frame, cx, cy) = c.centre;
    }
    OutlineResult result;
    EXPECT_EQ(AnalyseOutline(frame, result), c.code == kOutlineSpotFound ? 0 : 1) << c.name;
    EXPECT_EQ(result.code, c.code) << c.name;
  }
}

TEST(AnalyseOutlineTest, FoundSpotIsMeasured) {
  Frame frame = ReferenceFrame();
  testing::PaintRect(frame, 150, 60, 156, 64, 255);  // 6 x 4, right of the middle
  OutlineResult result;
  ASSERT_EQ(AnalyseOutline(frame, result), 0);
  EXPECT_EQ(result.blob_area, 24);
  EXPECT_EQ(result.blob.left, 150);
  EXPECT_EQ(result.blob.top, 60);
  EXPECT_EQ(result.blob.right, 156);
  EXPECT_EQ(result.blob.bottom, 64);
  EXPECT_EQ(result.centre_value, 255);
  EXPECT_DOUBLE_EQ(result.aspect_ratio, 1.5);
  // The band walk stops at rows 31 and 111 (the band fills both): centre
  // row 62 lies 31 rows from the top of 80.
  EXPECT_DOUBLE_EQ(result.position_ratio, 31.0 / 80.0);
  // Right of the middle: the comparison lies 9 columns to the left.
  EXPECT_EQ(result.comparison.left, 141);
  EXPECT_EQ(result.comparison.right, 147);
  EXPECT_DOUBLE_EQ(result.contrast_ratio, 255.0 / 90.0);
}

// A dark pixel at row 71 under the spot leaves no finger band there: the
// spot counts as too close to a border, without dividing by the band's
// height of 0.
TEST(AnalyseOutlineTest, DarkRow71GivesThePositionCode) {
  Frame frame = ReferenceFrame();
  testing::PaintRect(frame, 100, 60, 105, 65, 255);
  testing::At(frame, 102, 71) = 20;
  OutlineResult result;
  EXPECT_EQ(AnalyseOutline(frame, result), 1);
  EXPECT_EQ(result.code, kOutlinePosition);
  EXPECT_EQ(result.position_ratio, 0.0);
}

TEST(AnalyseOutlineTest, LongestCrossingRunsMakeTheSpot) {
  Frame frame = ReferenceFrame();
  testing::PaintRect(frame, 60, 80, 64, 84, 255);    // a small spot
  testing::PaintRect(frame, 120, 50, 127, 57, 255);  // the larger one wins
  PixelRect spot;
  ASSERT_TRUE(FindBrightSpot(frame, spot));
  EXPECT_EQ(spot.left, 120);
  EXPECT_EQ(spot.top, 50);
  EXPECT_EQ(spot.right, 127);
  EXPECT_EQ(spot.bottom, 57);
  // Outside columns 37..206 or rows 31..110 nothing is looked at.
  Frame outside = ReferenceFrame();
  testing::PaintRect(outside, 0, 60, 30, 70, 255);
  testing::PaintRect(outside, 100, 112, 110, 125, 255);
  EXPECT_FALSE(FindBrightSpot(outside, spot));
}

TEST(AnalyseOutlineTest, WindowMeanCountsPixelsAtOrAboveTheThreshold) {
  Frame frame = testing::Flat(0);
  testing::PaintRect(frame, 10, 10, 12, 11, 200);
  testing::PaintRect(frame, 12, 10, 14, 11, 100);
  EXPECT_DOUBLE_EQ(WindowMean(frame, {10, 10, 14, 11}, 0), 150.0);
  EXPECT_DOUBLE_EQ(WindowMean(frame, {10, 10, 14, 11}, 100), 150.0);
  EXPECT_DOUBLE_EQ(WindowMean(frame, {10, 10, 14, 11}, 101), 200.0);
  EXPECT_DOUBLE_EQ(WindowMean(frame, {8, 10, 14, 12}, 0), 50.0);
  EXPECT_DOUBLE_EQ(WindowMean(frame, {10, 10, 14, 11}, 201), 0.0);
  EXPECT_DOUBLE_EQ(WindowMean(frame, {-50, -50, 500, 500}, 0), 600.0 / kImageBytes) << "clipped to the frame";
  EXPECT_DOUBLE_EQ(WindowMean(frame, {20, 20, 10, 10}, 0), 0.0);
}

TEST(AnalyseOutlineTest, ShortImageIsRefused) {
  const std::vector<std::uint8_t> image(kImageBytes - 1, 255);
  OutlineResult result;
  result.code = 42;
  EXPECT_EQ(AnalyseOutline(image, result), -1);
  EXPECT_EQ(result.code, kOutlineNoSpot);
}

}  // namespace
}  // namespace torven::imaging
