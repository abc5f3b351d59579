/*
 * Checks the conversion of a byte-per-pixel vein pattern into two bit planes and back, and the cut
 * of a pattern to its 64 central columns. Random patterns test the round trip, while a small
 * hand-set pattern fixes the bit order, which a round trip alone could not show. The refusal tests
 * fill outputs with marker values before the call, so that a write before the size check would be
 * noticed.
 */
#include "veinprovider/imaging/pattern_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "veinprovider/imaging/image_format.h"

namespace torven::imaging {
namespace {

// Draws each pixel from all three states, so the round trip has to keep undecided pixels apart
// from the other two. The same seed gives the same pattern.
std::vector<std::uint8_t> RandomPattern(int width, int height, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pattern(static_cast<std::size_t>(width) * height);
  for (auto& p : pattern) p = std::array<std::uint8_t, 3>{kBackground, kUndecided, kVein}[random() % 3];
  return pattern;
}

TEST(PatternPlanesTest, PackThenUnpackGivesThePatternBack) {
  // The widths cover whole words (64, 96, 128) and rows whose last word is partly used: 100 takes
  // four words with 4 pixels in the last, 33 takes two with a single pixel in the second.
  for (const int width : {64, 96, 100, 128, 1, 33}) {
    const auto pattern = RandomPattern(width, kPatternRows, static_cast<std::uint32_t>(width));
    // 128 words are just enough for the widest case, 4 words a row x 32 rows; narrower patterns
    // use fewer.
    std::array<std::uint32_t, 128> vein{}, background{};
    int w = 0, h = 0;
    ASSERT_EQ(PackPatternPlanes(pattern, width, kPatternRows, vein, background, w, h), 0) << width;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, kPatternRows);
    std::vector<std::uint8_t> back(pattern.size());
    ASSERT_EQ(UnpackPatternPlanes(vein, background, width, kPatternRows, back, w, h), 0) << width;
    EXPECT_EQ(back, pattern) << width;
  }
}

TEST(PatternPlanesTest, LeftmostPixelIsTheTopBitAndPartialWordsStartThere) {
  // Width 40: two words a row, the second holding 8 pixels from bit 31 down.
  std::vector<std::uint8_t> pattern(40 * 2, kUndecided);
  pattern[0] = kVein;
  pattern[31] = kBackground;
  pattern[32] = kVein;
  pattern[39] = kBackground;
  pattern[40 + 1] = kVein;  // row 1
  std::array<std::uint32_t, 4> vein{}, background{};
  int w = 0, h = 0;
  ASSERT_EQ(PackPatternPlanes(pattern, 40, 2, vein, background, w, h), 0);
  // Column x of a row sits in word x / 32 at bit 31 - x % 32. Column 39 is therefore bit 24 of the
  // second word, 0x01000000, and column 1 of row 1 is bit 30 of the third word, as each row starts
  // a new word. Undecided pixels are set in neither plane.
  EXPECT_EQ(vein, (std::array<std::uint32_t, 4>{0x80000000u, 0x80000000u, 0x40000000u, 0}));
  EXPECT_EQ(background, (std::array<std::uint32_t, 4>{0x00000001u, 0x01000000u, 0, 0}));
  EXPECT_EQ(PlaneWords(40, 2), 4u);
  EXPECT_EQ(PlaneWords(128, 32), 128u);
  // 65 columns need a third word for a single pixel, so 3 x 32 = 96.
  EXPECT_EQ(PlaneWords(65, 32), 96u);
}

TEST(PatternPlanesTest, BadSizesAreRefusedWithOutputsUntouched) {
  const std::vector<std::uint8_t> pattern(4096, kVein);
  std::array<std::uint32_t, 128> vein{}, background{};
  struct Case {
    const char* name;
    int width, height;
    std::size_t pattern_bytes, plane_words;
  };
  // Each case breaks a size rule for both directions. In the huge case width x height is
  // 10000000000, more than a 32-bit int holds, so the check must not rely on an int product. The
  // short cases miss the need of 128 x 32 by a single byte or word.
  for (const Case& c : std::array<Case, 6>{{{"zero width", 0, 32, 4096, 128},
                                            {"negative height", 64, -1, 4096, 128},
                                            {"huge", 100000, 100000, 4096, 128},
                                            {"short pattern", 128, 32, 4095, 128},
                                            {"short plane", 128, 32, 4096, 127},
                                            {"too wide for the planes", 129, 32, 4096, 128}}}) {
    vein.fill(7);
    background.fill(7);
    int w = -3, h = -3;
    EXPECT_EQ(PackPatternPlanes(std::span(pattern).first(c.pattern_bytes), c.width, c.height,
                                std::span(vein).first(c.plane_words), std::span(background).first(c.plane_words), w, h),
              -1)
        << c.name;
    // The marker -3 must survive, so a refused call may not store the sizes before it has checked
    // them.
    EXPECT_EQ(w, -3) << c.name;
    EXPECT_TRUE(std::all_of(vein.begin(), vein.end(), [](std::uint32_t v) { return v == 7; })) << c.name;
    std::vector<std::uint8_t> out(c.pattern_bytes, 9);
    EXPECT_EQ(UnpackPatternPlanes(std::span(vein).first(c.plane_words), std::span(background).first(c.plane_words),
                                  c.width, c.height, out, w, h),
              -1)
        << c.name;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t v) { return v == 9; })) << c.name;
  }
}

TEST(CropCentre64Test, CutsTheCentralColumns) {
  struct Case {
    int width, first_column;
  };
  // The first column is (width - 64) / 2 rounded down: 97 gives 33 / 2 = 16, which leaves 16
  // columns off the left and 17 off the right.
  for (const Case& c : std::array<Case, 4>{{{64, 0}, {100, 18}, {128, 32}, {97, 16}}}) {
    std::vector<std::uint8_t> pattern(static_cast<std::size_t>(c.width) * kPatternRows);
    for (int y = 0; y < kPatternRows; ++y) {
      // The value tells the source column within a row, so a shifted crop fails. The largest, 127
      // + 31 = 158, fits a byte and nothing wraps.
      for (int x = 0; x < c.width; ++x) pattern[y * c.width + x] = static_cast<std::uint8_t>(x + y);
    }
    std::array<std::uint8_t, kCropBytes> crop{};
    int w = 0, h = 0;
    ASSERT_EQ(CropCentre64(pattern, c.width, kPatternRows, crop, w, h), 0) << c.width;
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    for (int y = 0; y < kPatternRows; ++y) {
      for (int x = 0; x < kCropWidth; ++x) {
        ASSERT_EQ(crop[y * kCropWidth + x], c.first_column + x + y) << c.width << " at " << x << "," << y;
      }
    }
  }
}

TEST(CropCentre64Test, NarrowPatternIsPaddedWithBackground) {
  std::vector<std::uint8_t> pattern(40 * kPatternRows, kVein);
  std::array<std::uint8_t, kCropBytes> crop{};
  crop.fill(9);
  int w = 0, h = 0;
  ASSERT_EQ(CropCentre64(pattern, 40, kPatternRows, crop, w, h), 0);
  for (int y = 0; y < kPatternRows; ++y) {
    // A narrow pattern is not centred: its 40 columns stay at the left and the padding fills
    // columns 40 to 63.
    for (int x = 0; x < kCropWidth; ++x) EXPECT_EQ(crop[y * kCropWidth + x], x < 40 ? kVein : kBackground);
  }
}

TEST(CropCentre64Test, HeightOtherThan32IsRefusedWithOutputsUntouched) {
  const std::vector<std::uint8_t> pattern(4096, kVein);
  // The pattern holds enough bytes for each of these heights, so it is the height itself that is
  // refused.
  for (const int height : {31, 33, 0}) {
    std::array<std::uint8_t, kCropBytes> crop{};
    crop.fill(9);
    int w = -1, h = -1;
    EXPECT_EQ(CropCentre64(pattern, 64, height, crop, w, h), -1) << height;
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_TRUE(std::all_of(crop.begin(), crop.end(), [](std::uint8_t v) { return v == 9; }));
  }
  std::array<std::uint8_t, kCropBytes> crop{};
  int w = -1, h = -1;
  // One byte less than 100 x 32 in the pattern, or than 64 x 32 in the crop, is enough for a
  // refusal.
  EXPECT_EQ(CropCentre64(std::span(pattern).first(100 * 32 - 1), 100, 32, crop, w, h), -1);
  EXPECT_EQ(CropCentre64(pattern, 64, 32, std::span(crop).first(2047), w, h), -1);
  EXPECT_EQ(CropCentre64(pattern, 641, 32, crop, w, h), -1);
}

}  // namespace
}  // namespace torven::imaging
