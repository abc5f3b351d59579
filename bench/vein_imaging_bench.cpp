// The image routines of the capture loop run on every frame the sensor
// delivers; the placement checks and the structure class once per template.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "tests/veinprovider/imaging/capture_frame_work.h"
#include "tests/veinprovider/imaging/painted_images.h"
#include "veinprovider/imaging/image_library.h"

namespace torven::imaging {
namespace {

testing::Frame TypicalFrame() {
  testing::PaintedFinger finger;
  finger.veins = testing::TypicalVeins(3);
  finger.tilt_degrees = 2.5;
  finger.noise = 4;
  return testing::Paint(finger);
}

void BM_ExtractVeinPattern(benchmark::State& state) {
  const testing::Frame frame = TypicalFrame();
  auto workspace = ExtractionWorkspace::Create();
  std::vector<std::uint8_t> pattern(kPatternBufferBytes);
  int width = 0, height = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExtractVeinPattern(frame, kImageWidth, kImageHeight, pattern, width, height, *workspace));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ExtractVeinPattern)->Unit(benchmark::kMicrosecond);

void BM_CheckFingerEdges(benchmark::State& state) {
  const testing::Frame frame = TypicalFrame();
  HoughAccumulator accumulator;
  EdgeResult result;
  for (auto _ : state) benchmark::DoNotOptimize(CheckFingerEdges(frame, result, accumulator));
}
BENCHMARK(BM_CheckFingerEdges)->Unit(benchmark::kMicrosecond);

void BM_ClassifyPatternStructure(benchmark::State& state) {
  const testing::Frame frame = TypicalFrame();
  auto workspace = ExtractionWorkspace::Create();
  std::vector<std::uint8_t> pattern(kPatternBufferBytes);
  int width = 0, height = 0;
  (void)ExtractVeinPattern(frame, kImageWidth, kImageHeight, pattern, width, height, *workspace);
  std::array<std::uint32_t, 128> vein{}, background{};
  (void)PackPatternPlanes(pattern, width, height, vein, background, width, height);
  SegmentStats stats;
  for (auto _ : state) benchmark::DoNotOptimize(ClassifyPatternStructure(vein, background, width, height, stats));
}
BENCHMARK(BM_ClassifyPatternStructure)->Unit(benchmark::kMicrosecond);

// The capture loop's work on one frame of a placed finger: presence, LED
// adjustment, extraction, the edges handed back, the three stability tests.
void BM_CaptureLoopFrame(benchmark::State& state) {
  const testing::Frame frame = TypicalFrame();
  auto run = testing::CaptureRun::Create();
  for (auto _ : state) {
    run->left_power = run->right_power = 40;  // a finger's powers: presence says yes
    benchmark::DoNotOptimize(run->Frame(frame));
  }
}
BENCHMARK(BM_CaptureLoopFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torven::imaging
