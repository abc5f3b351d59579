// Two sensors are served at once: each capture run has its own workspace
// and stability states, so runs on several threads give exactly what they
// give alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/veinprovider/imaging/capture_frame_work.h"
#include "tests/veinprovider/imaging/painted_images.h"

namespace torven::imaging::testing {
namespace {

struct Outcome {
  std::vector<int> steady;
  std::vector<std::vector<std::uint8_t>> patterns;
  bool operator==(const Outcome&) const = default;
};

Outcome RunFinger(std::uint32_t seed) {
  PaintedFinger finger;
  finger.veins = TypicalVeins(seed);
  finger.noise = 4;
  auto run = CaptureRun::Create();
  Outcome outcome;
  for (int frame = 0; frame < 8; ++frame) {
    finger.seed = seed * 100 + static_cast<std::uint32_t>(frame);
    outcome.steady.push_back(run->Frame(Paint(finger)));
    outcome.patterns.emplace_back(run->pattern.begin(), run->pattern.begin() + run->pattern_width * kPatternRows);
  }
  return outcome;
}

TEST(ParallelExtractionTest, RunsOnSeveralThreadsMatchRunsAlone) {
  constexpr int kRuns = 4;
  std::vector<Outcome> alone;
  for (int i = 0; i < kRuns; ++i) alone.push_back(RunFinger(static_cast<std::uint32_t>(i + 1)));
  std::vector<Outcome> together(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&together, i] { together[i] = RunFinger(static_cast<std::uint32_t>(i + 1)); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(together[i], alone[i]) << "run " << i;
}

}  // namespace
}  // namespace torven::imaging::testing
