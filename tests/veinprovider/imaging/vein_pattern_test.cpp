/*
 * Checks the way from a painted finger image to its ternary vein pattern, both as a whole and in
 * single stages. The fixture runs the extractor on one workspace, which keeps the traced edges,
 * rotated edges and finger band of the last run, so tests read these after extracting. Window and
 * band rules are checked with worked numbers. Smoothing and valley marking are compared byte for
 * byte with slow, literal versions written here, so a change to either rule has to be made in both
 * places.
 */
#include "veinprovider/imaging/vein_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "tests/veinprovider/imaging/painted_images.h"
#include "veinprovider/imaging/profile_smoothing.h"
#include "veinprovider/imaging/valley_marks.h"

namespace torven::imaging {
namespace {

using testing::Frame;
using testing::PaintedFinger;
using testing::PaintedVein;

// The starting values are markers: a width or height still at -7, or a pattern byte still at 0xAB,
// was not written. 0xAB works because it is none of the three pattern values 0, 128 and 255.
struct Extraction {
  int result = 0;
  int width = -7;
  int height = -7;
  std::vector<std::uint8_t> pattern = std::vector<std::uint8_t>(kPatternBufferBytes, 0xAB);
};

class VeinPatternTest : public ::testing::Test {
 protected:
  // Each call overwrites the shared workspace, so its edges and band have to be read before the
  // next extraction.
  Extraction Extract(const Frame& frame, int width = kImageWidth, int height = kImageHeight) {
    Extraction e;
    e.result = ExtractVeinPattern(frame, width, height, e.pattern, e.width, e.height, *workspace_);
    return e;
  }
  std::unique_ptr<ExtractionWorkspace> workspace_ = ExtractionWorkspace::Create();
};

TEST(PatternWindowTest, WidthRuleOverThickness) {
  struct Case {
    int thickness, width, first_column, span;
  };
  // Computed with python3 from the rule: n nearest to 32 x 212 / S, then
  // clamped to 64..128 with a centred window of n x S / 32 columns.
  for (const Case& c : std::array<Case, 8>{{{20, 128, 58, 128},
                                            {32, 128, 58, 128},
                                            {52, 128, 18, 208},
                                            {53, 128, 16, 212},
                                            {70, 97, 16, 212},
                                            {106, 64, 16, 212},
                                            {107, 64, 15, 214},
                                            {141, 64, -19, 282}}}) {
    // For thickness 70, 32 x 212 / 70 is 96.9, so 97 columns, and the window spans 97 x 70 / 32 =
    // 212 image columns. Thickness 20 is handled as 32, giving a span of 128. At 141 the span of
    // 282 is wider than the image, so the first column is negative.
    const PatternWindow window = PatternWindowFor(c.thickness);
    EXPECT_EQ(window.width, c.width) << c.thickness;
    EXPECT_EQ(window.first_column, c.first_column) << c.thickness;
    EXPECT_EQ(window.span, c.span) << c.thickness;
  }
}

TEST(FingerBandTest, MeansOverTheCentralColumns) {
  std::array<std::int32_t, kImageWidth> upper{}, lower{};
  // These outer values would pull both means far off if they were included.
  std::fill(upper.begin(), upper.end(), 100);  // outside the central 64 columns: ignored
  std::fill(lower.begin(), lower.end(), 0);
  for (int x = 90; x < 154; ++x) {
    upper[x] = 30 + (x % 2);  // mean 30.5 -> 30
    lower[x] = 50;
  }
  const FingerBand band = MeasureFingerBand(upper, lower, kImageWidth);
  EXPECT_EQ(band.top, 30);
  // The difference is taken before rounding: 50 - 30.5 = 19.5 gives 19, whereas subtracting the
  // already truncated top would give 20.
  EXPECT_EQ(band.thickness, 19);  // 19.5 truncated
  // The measured thickness is kept as it is, and a second value, raised to at least 32, is kept
  // beside it.
  EXPECT_EQ(band.used_thickness, 32);
}

TEST_F(VeinPatternTest, PatternsOfVariousFingersHaveTheirSizeAndOnlyTernaryValues) {
  struct Case {
    const char* name;
    PaintedFinger finger;
    int min_width, max_width;
  };
  PaintedFinger level, tilted, thick, thin, noisy;
  // All five get the same veins, so they differ only in the shape or noise set below.
  for (PaintedFinger* f : {&level, &tilted, &thick, &thin, &noisy}) f->veins = testing::TypicalVeins(11);
  tilted.tilt_degrees = -4;
  // A thickness of 114 would ask for about 60 columns and is held at 64. The thin finger's 40
  // would ask for about 170 and is held at 128.
  thick.top = 14, thick.bottom = 128;
  thin.top = 52, thin.bottom = 92;
  noisy.noise = 12;
  for (const Case& c : std::vector<Case>{{"level", level, 95, 99},
                                         {"tilted", tilted, 95, 99},
                                         {"thick", thick, 64, 64},
                                         {"thin", thin, 128, 128},
                                         {"noisy", noisy, 90, 104}}) {
    const Extraction e = Extract(testing::Paint(c.finger));
    ASSERT_EQ(e.result, 0) << c.name;
    EXPECT_EQ(e.height, kPatternRows) << c.name;
    EXPECT_GE(e.width, c.min_width) << c.name;
    EXPECT_LE(e.width, c.max_width) << c.name;
    // The pattern is packed by its own width, with no gap between rows, so the used part is the
    // first width x height bytes.
    const auto used = std::span(e.pattern).first(static_cast<std::size_t>(e.width) * e.height);
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](std::uint8_t p) { return p == 0 || p == 128 || p == 255; }))
        << c.name;
    EXPECT_TRUE(std::all_of(e.pattern.begin() + static_cast<std::ptrdiff_t>(used.size()), e.pattern.end(),
                            [](std::uint8_t p) { return p == 0xAB; }))
        << c.name << ": wrote past width x 32";
  }
}

TEST_F(VeinPatternTest, EdgesFollowThePaintedBorders) {
  PaintedFinger finger;
  finger.veins = testing::TypicalVeins(5);
  ASSERT_EQ(Extract(testing::Paint(finger)).result, 0);
  for (int x = 0; x < kImageWidth; ++x) {
    EXPECT_NEAR(workspace_->upper[x], finger.top, 2) << x;
    EXPECT_NEAR(workspace_->lower[x], finger.bottom, 2) << x;
  }
  EXPECT_NEAR(workspace_->band.top, finger.top, 2);
  // The tolerance is wider than for the edges because the thickness depends on two borders, each
  // with its own error.
  EXPECT_NEAR(workspace_->band.thickness, finger.bottom - finger.top, 3);
}

TEST_F(VeinPatternTest, LevelFingerIsNotRotated) {
  PaintedFinger finger;  // no veins: the midline is exactly level
  ASSERT_EQ(Extract(testing::Paint(finger)).result, 0);
  // Exact equality, not nearness: a level finger must come through without even a rounding change.
  EXPECT_EQ(workspace_->rotated_upper, workspace_->upper);
  EXPECT_EQ(workspace_->rotated_lower, workspace_->lower);
}

TEST_F(VeinPatternTest, TiltIsRemovedFromTheEdges) {
  PaintedFinger finger;
  finger.tilt_degrees = 6;
  ASSERT_EQ(Extract(testing::Paint(finger)).result, 0);
  // Traced: the right end lies higher by about tan(6 deg) x 120 = 12 rows.
  EXPECT_GT(workspace_->upper[60] - workspace_->upper[180], 9);
  // Rotated: level within a row or two over the finger's middle.
  for (int x = 40; x < 200; ++x) {
    // Column 100 is the yardstick, so this asks for level edges without fixing the row on which
    // the rotated finger ends up.
    EXPECT_NEAR(workspace_->rotated_upper[x], workspace_->rotated_upper[100], 2) << x;
    EXPECT_NEAR(workspace_->rotated_lower[x], workspace_->rotated_lower[100], 2) << x;
  }
}

TEST_F(VeinPatternTest, AVeinAlongTheMiddleBecomesVeinRowsInTheMiddle) {
  PaintedFinger finger;
  PaintedVein vein;
  vein.depth = 70;
  finger.veins = {vein};
  const Extraction e = Extract(testing::Paint(finger));
  ASSERT_EQ(e.result, 0);
  std::array<int, kPatternRows> veins_per_row{};
  for (int y = 0; y < e.height; ++y) {
    for (int x = 0; x < e.width; ++x) veins_per_row[y] += e.pattern[y * e.width + x] == kVein ? 1 : 0;
  }
  // Three rows could hold up to three times the width. More than one width means over one vein
  // pixel per column on average.
  const int middle = veins_per_row[15] + veins_per_row[16] + veins_per_row[17];
  EXPECT_GT(middle, e.width) << "the vein's rows hold vein pixels across the pattern";
  // At a width of 97 the limit is 12, so each of these rows may hold at most 11 stray vein pixels.
  // The outermost four rows on either side are not judged.
  for (int y = 4; y < 12; ++y) EXPECT_LT(veins_per_row[y], e.width / 8) << y;
  for (int y = 21; y < 28; ++y) EXPECT_LT(veins_per_row[y], e.width / 8) << y;
}

TEST_F(VeinPatternTest, FlatFramesStillGiveAPattern) {
  // There is no border to find in these frames, yet extraction has to succeed and keep the pattern
  // size within its limits.
  for (const std::uint8_t level : {0, 128, 255}) {
    const Extraction e = Extract(testing::Flat(level));
    ASSERT_EQ(e.result, 0) << int{level};
    EXPECT_GE(e.width, kMinPatternWidth);
    EXPECT_LE(e.width, kMaxPatternWidth);
    EXPECT_EQ(e.height, kPatternRows);
  }
}

TEST_F(VeinPatternTest, BadArgumentsLeaveTheOutputsAlone) {
  const Frame frame = testing::Flat(100);
  const Frame short_frame(kImageBytes - 1, 100);
  struct Case {
    const char* name;
    const Frame* frame;
    int width, height;
    std::size_t pattern_bytes;
  };
  // Swapping width and height leaves their product unchanged, so a check on the byte count alone
  // would miss it. 4095 is one byte less than the largest pattern, 128 x 32 = 4096.
  for (const Case& c : std::array<Case, 5>{{{"width", &frame, 243, kImageHeight, kPatternBufferBytes},
                                            {"height", &frame, kImageWidth, 141, kPatternBufferBytes},
                                            {"both swapped", &frame, kImageHeight, kImageWidth, kPatternBufferBytes},
                                            {"short image", &short_frame, kImageWidth, kImageHeight, kPatternBufferBytes},
                                            {"short output", &frame, kImageWidth, kImageHeight, 4095}}}) {
    std::vector<std::uint8_t> pattern(c.pattern_bytes, 0xAB);
    int width = -7, height = -7;
    EXPECT_EQ(ExtractVeinPattern(*c.frame, c.width, c.height, pattern, width, height, *workspace_), -1) << c.name;
    EXPECT_EQ(width, -7) << c.name;
    EXPECT_EQ(height, -7) << c.name;
    EXPECT_TRUE(std::all_of(pattern.begin(), pattern.end(), [](std::uint8_t p) { return p == 0xAB; })) << c.name;
  }
}

TEST_F(VeinPatternTest, CopyEdgeArraysHandsOutTheLastRun) {
  PaintedFinger finger;
  finger.tilt_degrees = 3;
  ASSERT_EQ(Extract(testing::Paint(finger)).result, 0);
  std::array<std::int32_t, kImageWidth> upper{}, lower{}, rotated_upper{};
  // An empty span means that array is not wanted and is skipped; here it is the rotated lower
  // edge.
  ASSERT_EQ(CopyEdgeArrays(*workspace_, kImageWidth, upper, lower, rotated_upper, {}), 0);
  EXPECT_EQ(upper, workspace_->upper);
  EXPECT_EQ(lower, workspace_->lower);
  EXPECT_EQ(rotated_upper, workspace_->rotated_upper);

  std::array<std::int32_t, kImageWidth> part{};
  part.fill(-1);
  ASSERT_EQ(CopyEdgeArrays(*workspace_, 10, {}, part, {}, {}), 0);
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 10, workspace_->lower.begin()));
  // Only the ten requested columns are written, even though the span has room for more.
  EXPECT_EQ(part[10], -1);

  std::array<std::int32_t, kImageWidth + 1> longer{};
  // The span is long enough, so the refusal comes from asking for more columns than the image has.
  EXPECT_EQ(CopyEdgeArrays(*workspace_, kImageWidth + 1, longer, {}, {}, {}), -1);
  EXPECT_EQ(CopyEdgeArrays(*workspace_, -1, upper, {}, {}, {}), -1);
  EXPECT_EQ(CopyEdgeArrays(*workspace_, 20, std::span(upper).first(19), {}, {}, {}), -1);
}

TEST_F(VeinPatternTest, SeparateWorkspacesGiveTheSameResult) {
  PaintedFinger finger;
  finger.veins = testing::TypicalVeins(21);
  finger.noise = 5;
  const Frame frame = testing::Paint(finger);
  const Extraction first = Extract(frame);
  auto other = ExtractionWorkspace::Create();
  Extraction second;
  ASSERT_EQ(ExtractVeinPattern(frame, kImageWidth, kImageHeight, second.pattern, second.width, second.height, *other), 0);
  EXPECT_EQ(first.width, second.width);
  // Both buffers start filled with 0xAB, so comparing them whole also covers the bytes behind the
  // pattern.
  EXPECT_EQ(first.pattern, second.pattern);
  EXPECT_EQ(workspace_->rotated_lower, other->rotated_lower);
}

// A peak next to the left end of the top row: the narrow pass's offset
// reaches two pixels, one past the row; that pixel weighs 0 and must not be
// read (the buffer ends exactly there).
TEST(ProfileSmoothingTest, PeakNextToTheImageEdgeTakesItsNeighboursMean) {
  auto source = std::make_unique<std::uint8_t[]>(kImageBytes);
  auto scratch = std::make_unique<std::uint8_t[]>(kImageBytes);
  auto output = std::make_unique<std::uint8_t[]>(kImageBytes);
  std::fill_n(source.get(), kImageBytes, 10);
  source[1] = 200;
  source[kImageWidth - 2] = 200;
  SmoothProfiles(source.get(), scratch.get(), output.get(), kImageWidth, kImageHeight);
  // The earlier passes leave columns 0 to 2 of this row alone. The narrow pass then finds u = 400
  // - 20 = 380, capped to 4, so the offset is 16, exactly one pixel, and the result is (20 x 16)
  // >> 5 = 10. The column pass skips the top row.
  EXPECT_EQ(output[1], 10);
  EXPECT_EQ(output[kImageWidth - 2], 10);
}

// The passes as plainly as they read: one pixel at a time.
std::vector<std::uint8_t> PlainSmoothing(std::vector<std::uint8_t> image) {
  // The offset f counts sixteenths of a pixel: k whole pixels and a rest r. Both sides are sampled
  // by blending pixels k and k + 1, and the shift by 5 divides by 16 for the weights and by 2 for
  // the mean. With f = 40, pixels 2 and 3 away count equally; f = 0 returns the pixel itself.
  const auto replace = [](const std::vector<std::uint8_t>& in, int i, int step, int f) {
    const int k = f >> 4, r = f - 16 * (f >> 4);
    const int inner = in[i - k * step] + in[i + k * step];
    // With no rest the outer pixels weigh nothing and may lie beyond the row, so they are not
    // read.
    const int outer = r == 0 ? 0 : in[i - (k + 1) * step] + in[i + (k + 1) * step];
    return static_cast<std::uint8_t>((outer * r + inner * (16 - r)) >> 5);
  };
  // Reads from the pass's input and writes to a copy, so no pixel sees a neighbour already changed
  // in the same pass. Columns inside the margin, and pixels with a negative offset, keep their
  // value.
  const auto row_pass = [&](int margin, auto offset) {
    std::vector<std::uint8_t> out = image;
    for (int y = 0; y < kImageHeight; ++y) {
      for (int x = margin; x < kImageWidth - margin; ++x) {
        const int i = y * kImageWidth + x;
        const auto I = [&](int d) { return int{image[i + d]}; };
        const int f = offset(I);
        if (f >= 0) out[i] = replace(image, i, 1, f);
      }
    }
    image = out;
  };
  row_pass(5, [](auto I) {
    const int u = I(-4) + I(4) - 2 * I(0);
    if (u <= 0) return -1;
    // Compares the curvature five pixels out with that at four. The clamp makes the deduction
    // below run from 0 to 64: at u = 10 an excess of 4 gives v = 128 and an offset of 64 - 32 =
    // 32, two pixels. The largest offset, 64, reaches four pixels, within the margin of 5.
    const int v = std::clamp(32 * (I(-5) + I(5) - 2 * I(0) - u), 64, 192);
    return std::max((64 * std::min(u, 10)) / 10 - (v - 64) / 2, 0);
  });
  row_pass(2, [](auto I) {
    const int u = I(-2) + I(2) - 2 * I(0);
    // Grows with the depth of the dip and stops at 32, two pixels, which is all the margin of 2
    // allows.
    return u > 0 ? 8 * std::min(u, 4) : -1;
  });
  row_pass(1, [](auto I) {
    // The sign is turned round compared with the other passes: this one acts on pixels brighter
    // than their neighbours. From u = 4 upwards the pixel is replaced by its neighbours' mean; at
    // u = 2 half of its own value remains.
    const int u = 2 * I(0) - I(-1) - I(1);
    return u > 0 ? 4 * std::min(u, 4) : -1;
  });
  std::vector<std::uint8_t> out = image;
  // The top and bottom rows have a neighbour on one side only and stay as the row passes left
  // them.
  for (int y = 1; y < kImageHeight - 1; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      const int i = y * kImageWidth + x;
      const int u = image[i - kImageWidth] + image[i + kImageWidth] - 2 * image[i];
      if (u > 0) out[i] = replace(image, i, kImageWidth, 8 * std::min(u, 2));
    }
  }
  return out;
}

TEST(ProfileSmoothingTest, MatchesThePlainRulesPixelForPixel) {
  // A fixed seed gives the same frames on each run, so a reported frame number can be reproduced.
  std::mt19937 random(17);
  std::vector<Frame> frames = {testing::Paint(PaintedFinger{}), testing::Flat(3)};
  PaintedFinger noisy;
  noisy.veins = testing::TypicalVeins(2);
  noisy.noise = 40;
  frames.push_back(testing::Paint(noisy));
  Frame random_bytes(kImageBytes);
  for (auto& p : random_bytes) p = static_cast<std::uint8_t>(random());
  frames.push_back(random_bytes);
  Frame sparse(kImageBytes, 0);
  for (auto& p : sparse) p = random() % 7 == 0 ? 255 : 0;
  frames.push_back(sparse);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::vector<std::uint8_t> scratch(kImageBytes), output(kImageBytes);
    SmoothProfiles(frames[i].data(), scratch.data(), output.data(), kImageWidth, kImageHeight);
    EXPECT_EQ(output, PlainSmoothing(frames[i])) << "frame " << i;
  }
}

TEST(ProfileSmoothingTest, FlatImageStaysFlat) {
  std::vector<std::uint8_t> source(kImageBytes, 77), scratch(kImageBytes), output(kImageBytes);
  SmoothProfiles(source.data(), scratch.data(), output.data(), kImageWidth, kImageHeight);
  // All second differences are 0 in a flat image, so no pass finds a pixel to change.
  EXPECT_EQ(output, source);
}

// Valley marking as plainly as it reads: each line's positions one by one,
// marks added 16 at a time up to 255, then the 3 x 3 sums capped at 255.
// `largest_sum` receives the largest sum before the cap.
std::vector<std::uint8_t> PlainValleyMarks(const std::vector<std::uint8_t>& image, int w, int h, int& largest_sum) {
  const auto table = [](double distance) {
    std::array<int, 511> v{};
    for (int d = -255; d <= 255; ++d) {
      // Index 0 stands for a difference of -255. The cast cuts towards zero, so the table is
      // symmetric: at distance 7 a difference of 7 gives 64 and -7 gives -64.
      v[static_cast<std::size_t>(d + 255)] = static_cast<int>(82 * std::atan(d / distance));
    }
    return v;
  };
  const std::array<int, 511> v7 = table(7), v5 = table(5);
  std::vector<int> marks(static_cast<std::size_t>(w * h), 0);
  // Marks a plus of five pixels. The index must not lie on the image border, or its neighbours
  // would fall outside or wrap into another row; the starting points and end distances of the
  // lines below ensure this. Fifteen hits give 240, and the sixteenth is held at 255.
  const auto mark = [&](int i) {
    for (const int p : {i, i - 1, i + 1, i - w, i + w}) {
      marks[static_cast<std::size_t>(p)] = std::min(marks[static_cast<std::size_t>(p)] + 16, 255);
    }
  };
  // Lists the pixel indices along one line, then looks for runs where the samples on both sides
  // are together brighter than the centre. Each run that is long enough is marked once, at its
  // strongest position.
  const auto line = [&](int x, int y, int dx, int dy, int distance, const std::array<int, 511>& valley, int minimum) {
    std::vector<int> at;
    for (; x >= 0 && x < w && y < h; x += dx, y += dy) at.push_back(y * w + x);
    const int n = static_cast<int>(at.size());
    const auto V = [&](int d) { return valley[static_cast<std::size_t>(d + 255)]; };
    bool in_run = false;
    int start = 0, best = 0, best_m = 0;
    // Keeps both samples on the line. A line too short for that leaves the loop empty.
    for (int t = distance; t < n - distance; ++t) {
      const int centre = image[at[t]];
      const int m = V(image[at[t - distance]] - centre) + V(image[at[t + distance]] - centre);
      if (m > 0 && !in_run) {
        in_run = true;
        start = t;
        best = t;
        best_m = m;
      } else if (m > 0 && m > best_m) {
        best = t;
        best_m = m;
      } else if (m <= 0 && in_run) {
        in_run = false;
        // With minimum 6, a run starting at 20 and ending when t is 26 covers six positions and
        // counts. A run still open at the end of the line is dropped, because nothing closes it.
        if (t - start >= minimum) mark(at[best]);
      }
    }
  };
  for (int x = 1; x < w - 1; ++x) line(x, 0, 0, 1, 7, v7, 6);
  for (int y = 1; y < h - 1; ++y) line(0, y, 1, 0, 7, v7, 6);
  for (int x = 0; x < w; ++x) {
    line(x, 0, 1, 1, 5, v5, 4);
    line(x, 0, -1, 1, 5, v5, 4);
  }
  // Starts at row 1 because the diagonals from both top corners were already walked above; a
  // second walk would double their marks.
  for (int y = 1; y < h; ++y) {
    line(0, y, 1, 1, 5, v5, 4);
    line(w - 1, y, -1, 1, 5, v5, 4);
  }
  largest_sum = 0;
  std::vector<std::uint8_t> sums(marks.size(), 0);
  // Border pixels have no full neighbourhood and stay 0. A single mark contributes 5 x 16 = 80 at
  // its centre.
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) sum += marks[static_cast<std::size_t>((y + dy) * w + x + dx)];
      }
      largest_sum = std::max(largest_sum, sum);
      sums[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(std::min(sum, 255));
    }
  }
  return sums;
}

// Dark pits on a grid, close enough that some 3 x 3 sums of their marks
// pass 255.
Frame DenseValleys() {
  Frame image(kImageBytes);
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      // The signed distance to the nearest multiple of 16, between -8 and 8, which repeats the
      // pits in both directions. At a pit's centre the pixel is 55; at offsets 3 and 4 the
      // distance is 5, the depth 50 and the pixel 205; from about 6.7 pixels on it is 255.
      const double dx = std::remainder(x, 16.0);
      const double dy = std::remainder(y, 16.0);
      const double depth = std::max(0.0, 200 - 30 * std::hypot(dx, dy));
      image[static_cast<std::size_t>(y * kImageWidth + x)] = static_cast<std::uint8_t>(255 - depth);
    }
  }
  return image;
}

TEST(ValleyMarksTest, MatchesThePlainRulesPixelForPixel) {
  std::mt19937 random(29);
  PaintedFinger noisy;
  noisy.veins = testing::TypicalVeins(3);
  noisy.noise = 30;
  Frame random_bytes(kImageBytes);
  for (auto& p : random_bytes) p = static_cast<std::uint8_t>(random());
  // The dense valleys must stay first, since the check on the cap below is tied to index 0.
  const std::vector<Frame> frames = {DenseValleys(), testing::Paint(PaintedFinger{}), testing::Paint(noisy),
                                     random_bytes};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The plain version leaves the border at 0, so starting from 0xAB also requires MarkValleys to
    // write the border itself.
    std::vector<std::uint8_t> marks(kImageBytes, 0xAB);
    MarkValleys(frames[i].data(), marks.data(), kImageWidth, kImageHeight);
    int largest_sum = 0;
    EXPECT_EQ(marks, PlainValleyMarks(frames[i], kImageWidth, kImageHeight, largest_sum)) << "frame " << i;
    // Without a sum beyond 255 in this frame, the comparison could pass without ever exercising
    // the cap.
    if (i == 0) {
      EXPECT_GT(largest_sum, 255) << "the dense valleys reach the cap";
    }
  }
}

}  // namespace
}  // namespace torven::imaging
