// Captures of the simulator's fingers through the capture loop's image work
// must meet the placement gate's normal limits and pass the outline checks,
// as real fingers do; an empty sensor must be refused. The run prints the
// ranges the measures took, so a change of the finger model or of the image
// code shows how close it comes to the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <vector>

#include "sim/finger/finger_model.h"
#include "tests/veinprovider/imaging/simulated_capture.h"

namespace torven::imaging::testing {
namespace {

// The gate's normal limits, [low, high): the ten window values, then the
// three balance values.
struct Limit {
  const char* name;
  int low, high;
};
constexpr std::array<Limit, 13> kNormalLimits = {{
    {"thickness, first image", 50, 130},
    {"saturation, first image", 0, 1300},
    {"mean, first image", 50, 180},
    {"variance, first image", 20, 4500},
    {"texture, first image", 0, 2800},
    {"thickness, second image", 0, 0x7FFFFFFF},
    {"saturation, second image", 0, 280},
    {"mean, second image", 55, 155},
    {"variance, second image", 50, 3500},
    {"texture, second image", 0, 1200},
    {"vein count", 400, 800},
    {"undecided share", 2300, 4700},
    {"gap measure", 0, 8000},
}};

using Image = std::vector<std::uint8_t>;

// The lowest and highest value each measure took over the run.
struct Ranges {
  std::array<int, kNormalLimits.size()> low, high;
  Ranges() {
    low.fill(std::numeric_limits<int>::max());
    high.fill(std::numeric_limits<int>::min());
  }
  void Add(std::size_t i, int value) {
    low[i] = std::min(low[i], value);
    high[i] = std::max(high[i], value);
  }
  void Print() const {
    for (std::size_t i = 0; i < kNormalLimits.size(); ++i) {
      std::printf("  %-26s %6d .. %-6d  limits [%d, %d)\n", kNormalLimits[i].name, low[i], high[i],
                  kNormalLimits[i].low, kNormalLimits[i].high);
    }
  }
};

void ExpectWithinLimits(std::size_t i, int value, Ranges& ranges) {
  ranges.Add(i, value);
  EXPECT_GE(value, kNormalLimits[i].low) << kNormalLimits[i].name;
  EXPECT_LT(value, kNormalLimits[i].high) << kNormalLimits[i].name;
}

void ExpectBalanceWithinLimits(std::span<const std::uint8_t> pattern, int width, Ranges& ranges) {
  PatternBalance balance;
  ASSERT_EQ(MeasurePatternBalance(pattern, width, kPatternRows, balance), 3);
  ExpectWithinLimits(10, balance.vein_count, ranges);
  ExpectWithinLimits(11, balance.undecided_share, ranges);
  ExpectWithinLimits(12, balance.gap_measure, ranges);
}

TEST(SimulatedFingerTest, TwentyFingersFiveCapturesEachPassTheGateAndTheOutlineChecks) {
  Ranges ranges;
  double worst_angle = 180;
  int most_frames = 0;
  HoughAccumulator accumulator;
  for (std::uint64_t finger_number = 1; finger_number <= 20; ++finger_number) {
    const sim::FingerModel finger(finger_number * 7919);
    for (std::uint32_t placement = 1; placement <= 5; ++placement) {
      SCOPED_TRACE(::testing::Message() << "finger " << finger_number << " placement " << placement);
      const SimulatedCapture capture(finger, placement);
      ASSERT_TRUE(capture.steady) << "no steady finger within " << kMaxFrames << " frames";
      most_frames = std::max(most_frames, capture.frames);

      // The pattern of the last frame: the one the template is made from.
      const CaptureRun& run = *capture.run;
      EXPECT_GE(run.pattern_width, kMinPatternWidth);
      EXPECT_LE(run.pattern_width, kMaxPatternWidth);
      const auto pattern = std::span(run.pattern).first(static_cast<std::size_t>(run.pattern_width) * kPatternRows);
      EXPECT_TRUE(std::all_of(pattern.begin(), pattern.end(),
                              [](std::uint8_t p) { return p == kBackground || p == kUndecided || p == kVein; }));

      std::array<std::int32_t, kAlignedWindowValues> windows{};
      ASSERT_EQ(MeasureAlignedWindows(capture.first, capture.reference, kImageWidth, kImageHeight,
                                      run.workspace->upper, run.workspace->lower, windows),
                10);
      for (std::size_t i = 0; i < windows.size(); ++i) ExpectWithinLimits(i, windows[i], ranges);
      // Verification templates keep the whole width, enrolment ones the cut.
      ExpectBalanceWithinLimits(pattern, run.pattern_width, ranges);
      std::array<std::uint8_t, kCropBytes> crop{};
      int crop_width = 0, crop_height = 0;
      ASSERT_EQ(CropCentre64(pattern, run.pattern_width, kPatternRows, crop, crop_width, crop_height), 0);
      ExpectBalanceWithinLimits(crop, crop_width, ranges);

      OutlineResult outline;
      EXPECT_EQ(AnalyseOutline(capture.reference, outline), 1);
      EXPECT_EQ(outline.code, kOutlineNoSpot) << "a saturated spot in the reference image";
      EdgeResult edges;
      EXPECT_EQ(CheckFingerEdges(capture.first, edges, accumulator), 1) << "straight parallel borders";
      worst_angle = std::min(worst_angle, edges.angle_degrees);

      int left = capture.power_a, right = capture.power_b;
      PresenceResult presence;
      EXPECT_EQ(CheckFingerPresence(capture.first, kImageWidth, kImageHeight, left, right, presence), 1);
    }
  }
  std::printf("100 simulated captures, at most %d frames each; smallest angle between the borders %.2f degrees\n",
              most_frames, worst_angle);
  ranges.Print();
}

TEST(SimulatedFingerTest, EmptySensorIsRefused) {
  // At the capture loop's first powers the light falls straight on the camera.
  auto run = CaptureRun::Create();
  Image image(kImageBytes);
  sim::RenderEmptyWindow(0, AdjustedLeds(1, 1), image);
  int left = 1, right = 1;
  PresenceResult presence;
  EXPECT_EQ(CheckFingerPresence(image, kImageWidth, kImageHeight, left, right, presence), 0);
  EXPECT_GT(presence.bright_mean, 200);

  // After a finger was lifted, the loop's LED adjustment brings the powers
  // down until the empty window is refused.
  left = right = 60;
  int refused_at = -1;
  for (int frame = 0; frame < 10 && refused_at < 0; ++frame) {
    sim::RenderEmptyWindow(static_cast<std::uint64_t>(frame), AdjustedLeds(left, right), image);
    if (CheckFingerPresence(image, kImageWidth, kImageHeight, left, right, presence) == 0) {
      refused_at = frame;
    } else {
      ASSERT_GE(AdjustLedPowers(image, kImageWidth, kImageHeight, left, right), 0);
    }
  }
  EXPECT_GE(refused_at, 0) << "an empty sensor was taken for a finger for 10 frames";
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 1);
}

}  // namespace
}  // namespace torven::imaging::testing
