// Every build of the image routines this processor runs gives what the
// portable build gives, byte for byte, on painted, noisy and random frames.
#include "veinprovider/imaging/cpu_builds.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tests/veinprovider/imaging/painted_images.h"
#include "veinprovider/imaging/edge_line_fit.h"
#include "veinprovider/imaging/profile_smoothing.h"
#include "veinprovider/imaging/rotation.h"
#include "veinprovider/imaging/valley_marks.h"

namespace torven::imaging {
namespace {

using testing::Frame;

// Four kinds of input: a noisy tilted finger, random bytes, mostly black pixels with about one in
// five white for the largest possible steps, and a flat image with no steps at all. The fixed seed
// gives the same frames on every run.
std::vector<Frame> Frames() {
  std::mt19937 random(53);
  testing::PaintedFinger finger;
  finger.veins = testing::TypicalVeins(7);
  finger.noise = 6;
  finger.tilt_degrees = 3;
  Frame random_bytes(kImageBytes);
  for (auto& p : random_bytes) p = static_cast<std::uint8_t>(random());
  Frame sparse(kImageBytes);
  for (auto& p : sparse) p = random() % 5 == 0 ? 255 : 0;
  return {testing::Paint(finger), random_bytes, sparse, testing::Flat(90)};
}

TEST(CpuBuildsTest, ThePortableBuildIsAlwaysThereAndTheSelectedOneRuns) {
  ASSERT_FALSE(RunnableBuilds().empty());
  EXPECT_EQ(RunnableBuilds().front(), CpuBuild::kPortable);
  // The order of the list matters: portable comes first and the selected build last. With a single
  // runnable build they are the same one.
  EXPECT_EQ(SelectedBuild(), RunnableBuilds().back());
}

TEST(CpuBuildsTest, SmoothingAndValleyMarksAreTheSameInEveryBuild) {
  for (const Frame& frame : Frames()) {
    std::vector<std::uint8_t> scratch(kImageBytes), smoothed(kImageBytes), marks(kImageBytes);
    SmoothProfiles(frame.data(), scratch.data(), smoothed.data(), kImageWidth, kImageHeight, CpuBuild::kPortable);
    MarkValleys(frame.data(), marks.data(), kImageWidth, kImageHeight, CpuBuild::kPortable);
    for (const CpuBuild build : RunnableBuilds()) {
      // Fresh zeroed buffers for each build, so that a byte a build fails to write cannot pass on
      // the value left by the build before.
      std::vector<std::uint8_t> other_smoothed(kImageBytes), other_marks(kImageBytes);
      SmoothProfiles(frame.data(), scratch.data(), other_smoothed.data(), kImageWidth, kImageHeight, build);
      MarkValleys(frame.data(), other_marks.data(), kImageWidth, kImageHeight, build);
      EXPECT_EQ(other_smoothed, smoothed) << static_cast<int>(build);
      EXPECT_EQ(other_marks, marks) << static_cast<int>(build);
    }
  }
}

TEST(CpuBuildsTest, RotationIsTheSameInEveryBuild) {
  // Angles both ways up to the limit, whole frames and windows that start
  // off the frame's origin (rows whose length is no multiple of eight).
  const RotationWindow whole{0, 0, kImageWidth, kImageHeight};
  // This window is 155 columns by 41 rows; 155 = 19 * 8 + 3 leaves three pixels over after the
  // last group of eight. Its first five columns lie left of the frame.
  const RotationWindow part{-5, 20, 150, 61};
  for (const Frame& frame : Frames()) {
    for (const int angle : {1, -7, 35, -120, 450, -450}) {
      for (const RotationWindow& window : {whole, part}) {
        const int columns = window.right - window.left;
        const std::size_t bytes = static_cast<std::size_t>(columns) * (window.bottom - window.top);
        std::vector<std::uint8_t> portable(bytes);
        ASSERT_EQ(RotateImage(frame.data(), kImageWidth, kImageHeight, 100, 70, angle, 9, window, portable.data(),
                              columns, CpuBuild::kPortable),
                  0);
        for (const CpuBuild build : RunnableBuilds()) {
          std::vector<std::uint8_t> other(bytes);
          ASSERT_EQ(RotateImage(frame.data(), kImageWidth, kImageHeight, 100, 70, angle, 9, window, other.data(),
                                columns, build),
                    0);
          EXPECT_EQ(other, portable) << "angle " << angle << ", build " << static_cast<int>(build);
        }
      }
    }
  }
}

TEST(CpuBuildsTest, BorderLineFitIsTheSameInEveryBuild) {
  std::mt19937 random(59);
  using Edge = std::array<std::int32_t, kImageWidth>;
  // In order: a level line, a slope of one row in four columns, a jump of 30 rows at column 150, a
  // jittered wave, random rows, and rows far outside the image.
  std::vector<Edge> edges(6);
  for (int x = 0; x < kImageWidth; ++x) {
    edges[0][x] = 60;
    edges[1][x] = 30 + x / 4;
    edges[2][x] = x < 150 ? 60 : 90;
    edges[3][x] = static_cast<std::int32_t>(50 + 6 * std::sin(x / 20.0)) + static_cast<int>(random() % 3);
    // Edges 3 and 4 draw from the same generator in turn, so an added or removed draw changes
    // both.
    edges[4][x] = static_cast<std::int32_t>(random() % kImageHeight);
    edges[5][x] = x % 2 ? 2000000000 : 70;  // rows too far out for the 32-bit products
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    // One accumulator serves all builds for an edge and is not cleared here, so a fit that
    // depended on counts left by the previous one would show up as a difference.
    HoughAccumulator accumulator;
    // Both angles start at 99, so a fit that leaves its angle unset must do so in every build.
    double portable_angle = 99;
    const int portable = FitEdgeLine(edges[i], accumulator, portable_angle, CpuBuild::kPortable);
    for (const CpuBuild build : RunnableBuilds()) {
      double angle = 99;
      EXPECT_EQ(FitEdgeLine(edges[i], accumulator, angle, build), portable) << "edge " << i;
      // Compared exactly, without a tolerance: the builds must agree to the last bit of the angle,
      // not just closely.
      EXPECT_EQ(angle, portable_angle) << "edge " << i;
    }
  }
}

}  // namespace
}  // namespace torven::imaging
