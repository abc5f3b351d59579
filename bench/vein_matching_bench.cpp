// Matching speed: one probe against one enrolment template, a probe against
// a population of N stored templates (1:N identification, linear in N with
// memory about the templates' own size), and the choice among three
// enrolment captures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "common/sync/worker_pool.h"
#include "tests/veinprovider/imaging/feature_patterns.h"
#include "veinprovider/imaging/feature_matching.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/pattern_planes.h"
#include "veinprovider/imaging/score_fmr_table.h"
#include "veinprovider/imaging/template_comparison.h"

namespace torven::imaging {
namespace {

using testing::Picture;

int Match(const VeinFeature& probe, const VeinFeature& reference) {
  return MatchVeinFeatures(probe.vein, probe.background, probe.width, probe.height, reference.vein,
                           reference.background, reference.width, reference.height);
}

void BM_MatchVeinFeatures(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const Picture finger = testing::VeinCurves(64, 7);
  const VeinFeature reference = testing::ToFeature(finger);
  const VeinFeature probe = testing::ToFeature(testing::Moved(finger, width, (width - 64) / 2 + 3, -2, 60, 1));
  for (auto _ : state) benchmark::DoNotOptimize(Match(probe, reference));
}
BENCHMARK(BM_MatchVeinFeatures)->Arg(64)->Arg(96)->Arg(128)->Unit(benchmark::kMicrosecond);

// The best score of the probe over members first .. end - 1 of the store,
// each template read into a feature for its comparison.
int BestOf(const MatchProbe& probe, std::span<const std::uint8_t> store, std::size_t first, std::size_t end) {
  int best = kMaxScore;
  VeinFeature reference;
  for (std::size_t i = first; i < end; ++i) {
    (void)ParseSizedTemplateData(store.subspan(i * kEnrollTemplateBytes, kEnrollTemplateBytes), reference,
                                 BioAPI_PURPOSE_ENROLL);
    best = std::min(best, MatchVeinFeatures(probe, reference.vein, reference.background, reference.width,
                                            reference.height));
  }
  return best;
}

// The population as the store holds it: ENROLL template data, 512 bytes
// each, one block; the probe is made ready once, and each comparison reads
// one template into a feature. The second argument is the threads (0: one
// per core), which share the population in slices as identification does.
void BM_IdentifyOneToN(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(1));
  constexpr int kDistinct = 256;  // fingers, repeated to fill the population
  std::vector<std::uint8_t> store(n * kEnrollTemplateBytes);
  for (std::size_t i = 0; i < n; ++i) {
    const VeinFeature feature = testing::ToFeature(testing::VeinCurves(64, static_cast<std::uint32_t>(i % kDistinct)));
    (void)WriteTemplateData(feature, std::span(store).subspan(i * kEnrollTemplateBytes, kEnrollTemplateBytes),
                            BioAPI_PURPOSE_ENROLL);
  }
  const VeinFeature probe = testing::ToFeature(testing::Moved(testing::VeinCurves(64, 5), 100, 20, 1, 60, 2));
  const auto pool = sync::WorkerPool::Create(threads == 0 ? std::thread::hardware_concurrency() : threads);
  const std::size_t parts = 4 * pool->size();
  for (auto _ : state) {
    MatchProbe prepared;
    (void)PrepareMatchProbe(probe.vein, probe.background, probe.width, probe.height, prepared);
    std::vector<int> best(parts, kMaxScore);
    pool->Run(parts, [&](std::size_t part) {
      best[part] = BestOf(prepared, store, n * part / parts, n * (part + 1) / parts);
    });
    benchmark::DoNotOptimize(*std::min_element(best.begin(), best.end()));
  }
  state.counters["bytes_per_template"] = static_cast<double>(store.size()) / static_cast<double>(n);
}
BENCHMARK(BM_IdentifyOneToN)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

struct Records {
  std::vector<std::uint8_t> data;
  BioAPI_BIR record{};
  Records(const Picture& picture, BioAPI_BIR_PURPOSE purpose) {
    const VeinFeature feature = testing::ToFeature(picture);
    data.resize(TemplateDataLength(feature.width, feature.height, purpose));
    (void)WriteTemplateData(feature, data, purpose);
    record.Header.Type = BioAPI_BIR_DATA_TYPE_PROCESSED;
    record.Header.Format = {kTemplateFormatOwner, kSizedFormat};
    record.Header.Purpose = purpose;
    record.BiometricData = {static_cast<std::uint32_t>(data.size()), data.data()};
  }
};

void BM_SelectEnrollTemplate(benchmark::State& state) {
  const Picture finger = testing::VeinCurves(100, 9);
  std::vector<Records> enroll, companion;
  enroll.reserve(3);
  companion.reserve(3);
  for (int i = 0; i < 3; ++i) {
    const Picture capture = testing::Moved(finger, 100, i - 1, 1 - i, 40, static_cast<std::uint32_t>(i));
    Picture crop = testing::Blank(64);
    int w = 0, h = 0;
    (void)CropCentre64(capture.pixels, capture.width, kPatternRows, crop.pixels, w, h);
    enroll.emplace_back(crop, BioAPI_PURPOSE_ENROLL);
    companion.emplace_back(capture, BioAPI_PURPOSE_VERIFY);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(SelectEnrollTemplate({&enroll[0].record, &enroll[1].record, &enroll[2].record},
                                                  {&companion[0].record, &companion[1].record, &companion[2].record},
                                                  kDefaultEnrollThreshold, false));
  }
}
BENCHMARK(BM_SelectEnrollTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torven::imaging
