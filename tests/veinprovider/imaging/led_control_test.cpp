/*
 * Checks the two decisions the LED control takes from a frame: the power step that moves each
 * window's mean toward mid-grey, and whether a finger covers the sensor. The measuring tests paint
 * flat rectangles of known level, so each expected mean can be worked out by hand. Both functions
 * take the powers by reference and may change them, so the case loops set them afresh.
 */
#include "veinprovider/imaging/led_control.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/veinprovider/imaging/painted_images.h"

namespace torven::imaging {
namespace {

using testing::Frame;

// The left window varies by case while the right one keeps mean 64, so the right power must come
// out as 100 x 128 / 64 = 200 whatever the left does. The return value packs both means, the left
// one in the upper byte: left 230 and right 64 give 64 + 256 x 230 = 58944.
TEST(AdjustLedPowersTest, PowersMoveTowardMidGrey) {
  struct Case {
    std::uint8_t mean;
    int power, expected;
  };
  // Neighbouring means pin the switches between rules: at 229 the power is still scaled, 229 x 128
  // / 229 = 128, and at 230 it is divided by 8. Mean 1 still counts as black, while 2 already
  // scales.
  for (const Case& c : std::array<Case, 11>{{{0, 0, 128},     // black: half-way to 255
                                             {1, 100, 177},   // 100 + 155 x 128 / 255
                                             {0, 255, 255},
                                             {230, 200, 25},  // saturated: divided by 8
                                             {255, 7, 0},     // ... which may reach 0
                                             {64, 100, 200},  // scaled by 128 / mean
                                             {64, 200, 255},  // at most 255
                                             {128, 50, 50},
                                             {2, 0, 1},       // at least 1
                                             {229, 229, 128},
                                             {200, 1, 1}}}) {
    Frame frame = testing::Flat(0);
    testing::PaintRect(frame, 37, 51, 122, 91, c.mean);   // left window
    testing::PaintRect(frame, 132, 51, 227, 91, 64);      // right window, mean 64
    int left = c.power, right = 100;
    EXPECT_EQ(AdjustLedPowers(frame, kImageWidth, kImageHeight, left, right), 64 + 256 * c.mean);
    EXPECT_EQ(left, c.expected) << "mean " << int{c.mean} << " power " << c.power;
    EXPECT_EQ(right, 200);
  }
}

TEST(AdjustLedPowersTest, WindowsAreMeasuredExactly) {
  Frame frame = testing::Flat(0);
  testing::PaintRect(frame, 37, 51, 122, 91, 100);
  // If the window began one row higher, its mean would be (40 x 100 + 255) / 41, about 103.8, and
  // no longer 100.
  testing::PaintRect(frame, 36, 50, 123, 51, 255);   // just outside the left window
  testing::PaintRect(frame, 132, 51, 227, 52, 200);  // one row of the right window
  int left = 10, right = 10;
  EXPECT_EQ(AdjustLedPowers(frame, kImageWidth, kImageHeight, left, right), 5 + 256 * 100);  // 200 / 40 rows
}

TEST(AdjustLedPowersTest, NoImageAndBadSizes) {
  int left = 3, right = 4;
  // An empty image is a valid call that puts both powers at 64; a wrong size returns -1 and leaves
  // the power as it was.
  EXPECT_EQ(AdjustLedPowers({}, kImageWidth, kImageHeight, left, right), 0);
  EXPECT_EQ(left, 64);
  EXPECT_EQ(right, 64);
  const Frame frame = testing::Flat(100);
  left = 3;
  EXPECT_EQ(AdjustLedPowers(frame, kImageWidth, 141, left, right), -1);
  EXPECT_EQ(AdjustLedPowers(std::span(frame).first(kImageBytes - 1), kImageWidth, kImageHeight, left, right), -1);
  EXPECT_EQ(left, 3);
}

TEST(CheckFingerPresenceTest, BrightWindowAtLowPowersMeansNoFinger) {
  struct Case {
    const char* name;
    std::uint8_t window;
    int left, right;
    int expected;
  };
  // The result is 0 only when the bright mean is above 200 and neither power is above 16.
  for (const Case& c : std::array<Case, 6>{{{"bright, LEDs off", 220, 16, 16, 0},
                                            {"bright, left LED on", 220, 17, 1, 1},
                                            {"bright, right LED on", 220, 1, 17, 1},
                                            {"bright mean 200", 200, 1, 1, 1},
                                            {"bright mean 201", 201, 1, 1, 0},
                                            {"finger blocks the light", 40, 1, 1, 1}}}) {
    Frame frame = testing::Flat(0);
    testing::PaintRect(frame, 65, 63, 100, 78, c.window);
    int left = c.left, right = c.right;
    PresenceResult result;
    EXPECT_EQ(CheckFingerPresence(frame, kImageWidth, kImageHeight, left, right, result), c.expected) << c.name;
    // Every pixel of a flat window equals its mean, so pixels equal to the mean have to count
    // here.
    EXPECT_EQ(result.bright_mean, c.window) << c.name;
    EXPECT_EQ(left, c.expected == 0 ? 1 : c.left) << c.name;
    EXPECT_EQ(right, c.expected == 0 ? 1 : c.right) << c.name;
  }
}

TEST(CheckFingerPresenceTest, BrightMeanCountsThePixelsAtOrAboveTheMean) {
  Frame frame = testing::Flat(0);
  testing::PaintRect(frame, 65, 63, 100, 78, 100);
  // (3 x 250 + 12 x 100) / 15 = 130. Only the rows of 250 reach that, so the bright mean passes
  // 200 though the window mean does not.
  testing::PaintRect(frame, 65, 63, 100, 66, 250);  // 3 of 15 rows bright: mean 130
  int left = 1, right = 1;
  PresenceResult result;
  EXPECT_EQ(CheckFingerPresence(frame, kImageWidth, kImageHeight, left, right, result), 0);
  EXPECT_EQ(result.window_mean, 130);
  EXPECT_EQ(result.bright_mean, 250);
  EXPECT_EQ(CheckFingerPresence(std::span(frame).first(100), kImageWidth, kImageHeight, left, right, result), -1);
}

}  // namespace
}  // namespace torven::imaging
