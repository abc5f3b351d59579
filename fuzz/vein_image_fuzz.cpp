// Frames, patterns and sizes reach the image routines from the sensor and
// from stored records: any bytes must give a result or a refusal, never a
// read outside a buffer. The first byte picks sizes; the rest fills a frame
// (repeated when short) and serves as pattern bytes and planes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "veinprovider/imaging/image_library.h"

using namespace torven::imaging;

namespace {

// Needs a non-zero size, since the index is taken modulo it; the entry point ensures this. Three
// bytes a, b, c with a count of 5 give a, b, c, a, b.
std::vector<std::uint8_t> Repeat(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = data[i % size];
  return out;
}

void FrameRoutines(const std::vector<std::uint8_t>& frame) {
  // Kept across inputs, like the accumulator, so a frame runs on working memory that earlier
  // frames have already used.
  static auto workspace = ExtractionWorkspace::Create();
  static HoughAccumulator accumulator;
  std::vector<std::uint8_t> pattern(kPatternBufferBytes);
  int width = 0, height = 0;
  // The pattern and its size come from this call, so the measurements that use them run only when
  // it returns 0.
  if (ExtractVeinPattern(frame, kImageWidth, kImageHeight, pattern, width, height, *workspace) == 0) {
    std::array<std::int32_t, kAlignedWindowValues> values{};
    (void)MeasureAlignedWindows(frame, frame, kImageWidth, kImageHeight, workspace->upper, workspace->lower, values);
    PatternBalance balance;
    (void)MeasurePatternBalance(pattern, width, height, balance);
    std::array<std::uint32_t, 128> vein{}, background{};
    // The size variables are passed both as input and for the result, so the classification below
    // takes the size as packing leaves it.
    if (PackPatternPlanes(pattern, width, height, vein, background, width, height) == 0) {
      SegmentStats stats;
      (void)ClassifyPatternStructure(vein, background, width, height, stats);
    }
  }
  OutlineResult outline;
  (void)AnalyseOutline(frame, outline);
  EdgeResult edges;
  (void)CheckFingerEdges(frame, edges, accumulator);
  // The first two pixels, each 0 to 255, serve as starting LED values; the adjustment below gets
  // whatever the presence check leaves in them.
  int left = frame[0], right = frame[1];
  PresenceResult presence;
  (void)CheckFingerPresence(frame, kImageWidth, kImageHeight, left, right, presence);
  (void)AdjustLedPowers(frame, kImageWidth, kImageHeight, left, right);
}

// Sizes straight from the input, including impossible ones.
void PatternRoutines(std::uint8_t selector, const std::uint8_t* data, std::size_t size) {
  // Selector 3 gives 65 by 32; selector 4 gives 4 by 4, and 0 gives 0 by 0.
  const int width = selector & 1 ? 64 + (selector >> 1) % 65 : selector;  // mostly 64..128
  const int height = selector & 2 ? 32 : selector % 40;
  const std::span<const std::uint8_t> bytes(data, size);
  // Whole words from the first half of the bytes: 20 bytes give 2 words. The length ignores width
  // and height, so the planes may be too short for them.
  std::vector<std::uint32_t> plane((size / 2) / 4);
  std::copy_n(data, plane.size() * 4, reinterpret_cast<std::uint8_t*>(plane.data()));
  std::vector<std::uint32_t> other(plane.rbegin(), plane.rend());

  SegmentStats stats;
  (void)ClassifyPatternStructure(plane, other, width, height, stats);
  PatternBalance balance;
  (void)MeasurePatternBalance(bytes, width, height, balance);
  std::array<std::uint8_t, kCropBytes> crop{};
  int w = 0, h = 0;
  (void)CropCentre64(bytes, width, height, crop, w, h);
  // Sized by the input rather than by width and height, so the output may be too small.
  std::vector<std::uint8_t> unpacked(size);
  (void)UnpackPatternPlanes(plane, other, width, height, unpacked, w, h);
  std::vector<std::uint32_t> vein(plane.size()), background(plane.size());
  (void)PackPatternPlanes(bytes, width, height, vein, background, w, h);
  static auto state = PatternStabilityState::Create();
  int score = 0;
  (void)CheckPatternStability(bytes, width, height, 2800, 3, *state, score);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One byte for the selector and at least one for the frame to repeat.
  if (size < 2) return 0;
  FrameRoutines(Repeat(data + 1, size - 1, kImageBytes));
  PatternRoutines(data[0], data + 1, size - 1);
  return 0;
}
