/*
 * Checks MeasureAlignedWindows, which measures two images between an upper and a lower edge, given
 * as one row number per column, and fills ten values: five for the first image, then the same five
 * for the second. Hand-made frames with level edges give results that can be worked out on paper.
 * A painted finger instead takes its edges from ExtractVeinPattern, and tilting it may shift the
 * compared values only within set tolerances. Refused arguments must return -1.
 */
#include "veinprovider/imaging/aligned_windows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "tests/veinprovider/imaging/painted_images.h"
#include "veinprovider/imaging/vein_pattern.h"

namespace torven::imaging {
namespace {

using testing::Frame;
using Values = std::array<std::int32_t, kAlignedWindowValues>;
using Edge = std::array<std::int32_t, kImageWidth>;

Edge Level(int row) {
  Edge edge;
  edge.fill(row);
  return edge;
}

// Each pixel holds its row number, so a window's mean tells its top row.
Frame RowNumbers() {
  Frame frame(kImageBytes);
  for (int y = 0; y < kImageHeight; ++y) testing::PaintRect(frame, 0, y, kImageWidth, y + 1, static_cast<std::uint8_t>(y));
  return frame;
}

// The window is 40 rows high, centred between the edges and held inside the image. Edges 40 and
// 100 have their middle at 70, so the window starts at 70 - 20 = 50. Edges 0 and 20 would start it
// at -10, held at 0; edges 120 and 141 would start it at 110, held at 102 so that it ends on row
// 141.
TEST(AlignedWindowsTest, WindowSitsAroundTheBandsMiddle) {
  struct Case {
    int upper, lower, window_top;
  };
  const Frame frame = RowNumbers();
  for (const Case& c : std::array<Case, 4>{{{40, 100, 50}, {0, 20, 0}, {120, 141, 102}, {0, 141, 50}}}) {
    Values values{};
    ASSERT_EQ(MeasureAlignedWindows(frame, frame, kImageWidth, kImageHeight, Level(c.upper), Level(c.lower), values), 10);
    EXPECT_EQ(values[0], c.lower - c.upper);
    EXPECT_EQ(values[5], c.lower - c.upper);
    // The true mean is top + 19.5, and the expected value drops the fraction; the variance of
    // 133.25 is cut in the same way.
    EXPECT_EQ(values[2], c.window_top + 19) << "mean of rows top .. top+39";
    EXPECT_EQ(values[3], 133) << "variance of 40 consecutive rows: (40^2 - 1) / 12";
    EXPECT_EQ(values[4], 0) << "steps of 1 are below every texture threshold";
  }
}

TEST(AlignedWindowsTest, FlatAndSaturatedWindows) {
  Values values{};
  const Frame flat = testing::Flat(90);
  const Frame white = testing::Flat(255);
  ASSERT_EQ(MeasureAlignedWindows(flat, white, kImageWidth, kImageHeight, Level(40), Level(100), values), 10);
  // Only the white image reports 10000 in the second value of its group, the full share of
  // saturated pixels; a level of 90 reports 0.
  EXPECT_EQ(values, (Values{60, 0, 90, 0, 0, 60, 10000, 255, 0, 0}));
}

// Rows alternating 100 and 120: vertical steps of 20 pass the reference
// image's threshold (16) but not the vein image's (24).
TEST(AlignedWindowsTest, TextureThresholdsDifferBetweenTheImages) {
  Frame stripes(kImageBytes);
  for (int y = 0; y < kImageHeight; ++y) {
    testing::PaintRect(stripes, 0, y, kImageWidth, y + 1, y % 2 ? 120 : 100);
  }
  Values values{};
  ASSERT_EQ(MeasureAlignedWindows(stripes, stripes, kImageWidth, kImageHeight, Level(40), Level(100), values), 10);
  EXPECT_EQ(values[4], 0);
  // Four blocks of 37 columns; 19 row pairs in band 0, 39 in band 1; the
  // largest counter (band 1) is left out.
  EXPECT_EQ(values[9], 4 * 19 * 37 * 20 + 4 * 39 * 37 * 20 - 39 * 37 * 20);
}

TEST(AlignedWindowsTest, TiltedFingerMeasuresLikeALevelOne) {
  auto workspace = ExtractionWorkspace::Create();
  std::vector<std::uint8_t> pattern(kPatternBufferBytes);
  // Extraction has to run before the measurement, because it leaves the finger's edges in the
  // workspace. The values are returned as a copy, so the second call can reuse the workspace and
  // pattern buffer.
  const auto measure = [&](double tilt) {
    testing::PaintedFinger finger;
    finger.veins = testing::TypicalVeins(4);
    finger.tilt_degrees = tilt;
    const Frame frame = testing::Paint(finger);
    int w = 0, h = 0;
    EXPECT_EQ(ExtractVeinPattern(frame, kImageWidth, kImageHeight, pattern, w, h, *workspace), 0);
    Values values{};
    EXPECT_EQ(MeasureAlignedWindows(frame, frame, kImageWidth, kImageHeight, workspace->upper, workspace->lower, values),
              10);
    return values;
  };
  const Values level = measure(0);
  const Values tilted = measure(5);
  EXPECT_NEAR(tilted[0], level[0], 2) << "thickness";
  EXPECT_NEAR(tilted[2], level[2], 4) << "mean";
  EXPECT_NEAR(tilted[3], level[3], level[3] / 5) << "variance";
  EXPECT_NEAR(tilted[9], level[9], level[9] / 3) << "texture";
}

TEST(AlignedWindowsTest, BadArgumentsLeaveTheOutputAlone) {
  const Frame frame = testing::Flat(50);
  const Frame short_frame(kImageBytes - 1, 50);
  Edge bad_row = Level(40);
  bad_row[17] = kImageHeight;
  Edge negative = Level(100);
  negative[200] = -1;
  Values values{};
  // The marker -9 would be lost if a refused call wrote its first value; one check at the end
  // covers all five calls.
  values.fill(-9);
  EXPECT_EQ(MeasureAlignedWindows(frame, frame, 243, kImageHeight, Level(40), Level(100), values), -1);
  EXPECT_EQ(MeasureAlignedWindows(frame, short_frame, kImageWidth, kImageHeight, Level(40), Level(100), values), -1);
  EXPECT_EQ(MeasureAlignedWindows(frame, frame, kImageWidth, kImageHeight, bad_row, Level(100), values), -1);
  EXPECT_EQ(MeasureAlignedWindows(frame, frame, kImageWidth, kImageHeight, Level(40), negative, values), -1);
  const Edge upper = Level(40);
  EXPECT_EQ(MeasureAlignedWindows(frame, frame, kImageWidth, kImageHeight, std::span(upper).first(243), Level(100), values),
            -1);
  EXPECT_EQ(values[0], -9);
}

}  // namespace
}  // namespace torven::imaging
