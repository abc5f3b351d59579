// An identification prepares its probe once and may match it on several
// threads at once: each thread gets exactly the scores it gets alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/veinprovider/imaging/feature_patterns.h"
#include "veinprovider/imaging/feature_matching.h"

namespace torven::imaging::testing {
namespace {

TEST(ParallelMatchingTest, OnePreparedProbeServesSeveralThreads) {
  const VeinFeature probe = ToFeature(Moved(VeinCurves(64, 5), 100, 20, 1, 60, 2));
  MatchProbe prepared;
  ASSERT_EQ(PrepareMatchProbe(probe.vein, probe.background, probe.width, probe.height, prepared), 0);
  std::vector<VeinFeature> references;
  for (std::uint32_t seed = 0; seed < 24; ++seed) references.push_back(ToFeature(VeinCurves(64, seed)));
  auto scores = [&] {
    std::vector<int> out;
    for (const VeinFeature& r : references) {
      out.push_back(MatchVeinFeatures(prepared, r.vein, r.background, r.width, r.height));
    }
    return out;
  };
  const std::vector<int> alone = scores();
  constexpr int kThreads = 4;
  std::vector<std::vector<int>> together(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&together, &scores, i] { together[i] = scores(); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(together[i], alone) << "thread " << i;
}

}  // namespace
}  // namespace torven::imaging::testing
