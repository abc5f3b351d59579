#include "sim/finger/finger_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sim/finger/finger_band.h"

namespace torven::sim {
namespace {

using Image = std::vector<std::uint8_t>;

constexpr LedPowers kEven{64, 64, 64, 0};
constexpr std::uint64_t kFingers[] = {1, 2, 1234, 99, 7, 0xDEADBEEF, 424242, 31337};

Image Render(const FingerModel& finger, std::uint32_t placement, std::uint64_t frame, const LedPowers& leds) {
  Image image(kImageWidth * kImageHeight);
  finger.Render(placement, frame, leds, image);
  return image;
}

double WindowMean(const Image& image, int left, int right, int top, int bottom) {
  double sum = 0;
  int count = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x, ++count) sum += image[static_cast<std::size_t>(y) * kImageWidth + x];
  }
  return sum / count;
}

// The capture loop's windows: left (power byte 2), right (power byte 0).
double LeftMean(const Image& image) { return WindowMean(image, 37, 121, 51, 90); }
double RightMean(const Image& image) { return WindowMean(image, 132, 226, 51, 90); }

// Mean of the pixels at or above the mean of the finger-presence window.
double PresenceBrightMean(const Image& image) {
  const double mean = WindowMean(image, 65, 99, 63, 77);
  double sum = 0;
  int count = 0;
  for (int y = 63; y <= 77; ++y) {
    for (int x = 65; x <= 99; ++x) {
      const auto pixel = image[static_cast<std::size_t>(y) * kImageWidth + x];
      if (pixel >= mean) sum += pixel, ++count;
    }
  }
  return sum / count;
}

// Slope (radians) of the least-squares line through border rows.
double FittedAngle(const std::vector<double>& rows, int first_column) {
  const double n = static_cast<double>(rows.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = first_column + static_cast<double>(i);
    sx += x, sy += rows[i], sxx += x * x, sxy += x * rows[i];
  }
  return std::atan((n * sxy - sx * sy) / (n * sxx - sx * sx));
}

TEST(FingerModelTest, BandThicknessStaysInTheGateRangeAndClearOfTheImageEdges) {
  for (const std::uint64_t seed : kFingers) {
    const FingerModel finger(seed);
    for (std::uint32_t placement = 1; placement <= 6; ++placement) {
      const FingerBand band = MeasureFingerBand(Render(finger, placement, 0, kEven));
      SCOPED_TRACE(testing::Message() << "finger " << seed << " placement " << placement);
      EXPECT_EQ(band.columns, kImageWidth);  // lit across the whole image
      EXPECT_GE(band.min_thickness, 62);     // the tight gate takes 58 to 126 rows
      EXPECT_LE(band.max_thickness, 120);
      EXPECT_FALSE(band.touches_edge);
      EXPECT_GE(band.top_row, 3);
      EXPECT_LE(band.bottom_row, static_cast<int>(kImageHeight) - 4);
      EXPECT_LT(band.mean_outside, 20);  // dark margins round the finger
    }
  }
}

TEST(FingerModelTest, BordersAreNeverStraightAndParallel) {
  for (const std::uint64_t seed : kFingers) {
    const FingerModel finger(seed);
    for (std::uint32_t placement = 1; placement <= 4; ++placement) {
      const FingerPose pose = finger.PoseOf(placement);
      std::vector<double> upper, lower;
      for (int x = 20; x <= 223; ++x) {
        const auto borders = finger.BordersAt(pose, x);
        upper.push_back(borders.upper);
        lower.push_back(borders.lower);
      }
      const double degrees = std::abs(FittedAngle(upper, 20) - FittedAngle(lower, 20)) * 180 / std::numbers::pi;
      // The finger narrows towards its tip: the borders close in by more
      // than the 1.45 degrees within which a placement check takes them
      // for parallel lines.
      EXPECT_GT(degrees, 1.6) << "finger " << seed << " placement " << placement;
    }
  }
}

TEST(FingerModelTest, BrightnessFollowsTheLedPowers) {
  const FingerModel finger(1234);
  double previous = 0;
  for (const std::uint8_t power : {1, 8, 16, 32, 64}) {
    const Image image = Render(finger, 1, 0, {power, power, power, 0});
    const double mean = (LeftMean(image) + RightMean(image)) / 2;
    EXPECT_GT(mean, previous) << "power " << int(power);
    previous = mean;
  }
  // Below saturation the response is close to proportional.
  const double at32 = LeftMean(Render(finger, 1, 0, {32, 32, 32, 0}));
  const double at64 = LeftMean(Render(finger, 1, 0, {64, 64, 64, 0}));
  EXPECT_NEAR(at64 / at32, 2.0, 0.2);
  EXPECT_GT(at64, 90);
  EXPECT_LT(at64, 180);
  // Full power saturates.
  EXPECT_GT(LeftMean(Render(finger, 1, 0, {255, 255, 255, 0})), 240);
}

TEST(FingerModelTest, EachLedLightsItsOwnSideAndTheReferenceLightsAll) {
  const FingerModel finger(99);
  const Image left_led = Render(finger, 1, 0, {0, 0, 96, 0});   // byte 2: power A, left
  const Image right_led = Render(finger, 1, 0, {96, 0, 0, 0});  // byte 0: power B, right
  EXPECT_GT(LeftMean(left_led), 1.5 * RightMean(left_led));
  EXPECT_GT(RightMean(right_led), 1.5 * LeftMean(right_led));

  const Image reference = Render(finger, 1, 0, {0, 0, 0, 32});
  EXPECT_GT(LeftMean(reference), 60);
  EXPECT_GT(RightMean(reference), 60);
  EXPECT_NEAR(LeftMean(reference) / RightMean(reference), 1.0, 0.2);
  EXPECT_LT(LeftMean(Render(finger, 1, 0, {0, 0, 0, 0})), 3);  // no light, no image
}

TEST(FingerModelTest, EmptyWindowIsBrightEvenAtLowPowerWhileAFingerIsDark) {
  Image empty(kImageWidth * kImageHeight);
  RenderEmptyWindow(0, {1, 1, 1, 0}, empty);
  EXPECT_GT(PresenceBrightMean(empty), 200);
  EXPECT_EQ(MeasureFingerBand(empty).columns, kImageWidth);  // lit everywhere: no dark margins
  EXPECT_TRUE(MeasureFingerBand(empty).touches_edge);
  // What the tools report: no finger on an empty window or a dark sensor.
  EXPECT_FALSE(ShowsAFinger(MeasureFingerBand(empty)));
  EXPECT_FALSE(ShowsAFinger(MeasureFingerBand(Image(kImageWidth * kImageHeight))));
  EXPECT_TRUE(ShowsAFinger(MeasureFingerBand(Render(FingerModel(1234), 1, 0, kEven))));

  const Image finger_at_low_power = Render(FingerModel(1234), 1, 0, {1, 1, 1, 0});
  EXPECT_LT(PresenceBrightMean(finger_at_low_power), 20);
}

TEST(FingerModelTest, CapturesAreRepeatableAndVaryAsAPlacedFingerDoes) {
  const FingerModel finger(1234);
  const Image first = Render(finger, 3, 10, kEven);
  EXPECT_EQ(Render(FingerModel(1234), 3, 10, kEven), first);  // same finger, placement, frame

  // The next frame of the same placement: noise and tremor only.
  const Image next = Render(finger, 3, 11, kEven);
  EXPECT_NE(next, first);
  EXPECT_LT(std::abs(LeftMean(next) - LeftMean(first)) / LeftMean(first), 0.05);
  const auto a = finger.BordersAt(finger.PoseOf(3), 100);
  const auto b = finger.BordersAt(finger.PoseOf(4), 100);
  // Another placement lies a few pixels off.
  EXPECT_NE(a.upper, b.upper);
  EXPECT_LT(std::abs(a.upper - b.upper), 16);
  for (std::uint32_t placement = 1; placement < 50; ++placement) {
    const FingerPose pose = finger.PoseOf(placement);
    EXPECT_LE(std::abs(pose.shift_x), 6);
    EXPECT_LE(std::abs(pose.shift_y), 4);
    EXPECT_LE(std::abs(pose.tilt), 2 * std::numbers::pi / 180);
  }
}

// Mean absolute difference inside the lit band, with each image's band
// level removed, so that only the vein pattern counts.
double PatternDifference(const Image& a, const Image& b) {
  double sum = 0;
  int count = 0;
  for (std::size_t y = 50; y < 92; ++y) {
    for (std::size_t x = 40; x < 204; ++x, ++count) {
      sum += std::abs(static_cast<double>(a[y * kImageWidth + x]) - b[y * kImageWidth + x]);
    }
  }
  return sum / count;
}

TEST(FingerModelTest, DistinctFingersHaveDistinctVeins) {
  const Image one = Render(FingerModel(1), 1, 0, kEven);
  const Image one_again = Render(FingerModel(1), 1, 1, kEven);
  const double same_finger = PatternDifference(one, one_again);
  for (const std::uint64_t seed : {2ULL, 3ULL, 1234ULL, 99ULL}) {
    const Image image = Render(FingerModel(seed), 1, 0, kEven);
    EXPECT_GT(PatternDifference(one, image), 3 * same_finger) << "finger " << seed;
  }
}

}  // namespace
}  // namespace torven::sim
