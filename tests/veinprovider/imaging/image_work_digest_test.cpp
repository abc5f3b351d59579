// The image work of the capture loop and the quality gate, pinned bit for
// bit: each case's outputs (patterns, traced and upright edges, finger band,
// stability results, border check, outline, windows, balance, structure)
// are folded into a 64-bit FNV-1a digest taken on the straightforward code.
// Every speed-up of these routines must leave every digest as it is, since
// templates already enrolled were made from these outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "sim/finger/finger_model.h"
#include "tests/veinprovider/imaging/painted_images.h"
#include "tests/veinprovider/imaging/simulated_capture.h"

namespace torven::imaging::testing {
namespace {

// Folds values into one running hash. The result depends on the order of the calls as well as on
// the values, so reordering, adding or dropping an Add changes the digests pinned below.
class Digest {
 public:
  void Add(std::int64_t value) {
    // Bytes go in from the lowest up by shifting, so the digest does not depend on the machine's
    // byte order. A negative value is sign-extended: -1 adds eight bytes of 0xFF.
    for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // The bit pattern is folded, not a rounded value, so a change in the last bit of a double shows,
  // and 0.0 differs from -0.0.
  void Add(double value) { Add(std::bit_cast<std::int64_t>(value)); }
  template <class T>
  void AddAll(std::span<const T> values) {
    // Each element is widened to eight bytes whatever its type, and the length is not added.
    for (const T value : values) Add(static_cast<std::int64_t>(value));
  }
  std::uint64_t value() const { return hash_; }

 private:
  // The exclusive-or comes before the multiplication, as FNV-1a demands; the product wraps modulo
  // 2^64.
  void Byte(std::uint8_t byte) { hash_ = (hash_ ^ byte) * 0x100000001B3u; }
  std::uint64_t hash_ = 0xCBF29CE484222325u;
};

void AddPattern(Digest& d, std::span<const std::uint8_t> pattern, int width, int height) {
  d.Add(std::int64_t{width});
  d.Add(std::int64_t{height});
  // A negative height counts as no rows. The width has no such guard and must not be negative, and
  // the span must hold at least width * height bytes.
  d.AddAll(pattern.first(static_cast<std::size_t>(width) * static_cast<std::size_t>(std::max(height, 0))));
}

void AddEdges(Digest& d, const ExtractionWorkspace& ws) {
  for (const auto* edge : {&ws.upper, &ws.lower, &ws.rotated_upper, &ws.rotated_lower}) {
    d.AddAll(std::span<const std::int32_t>(*edge));
  }
  d.Add(std::int64_t{ws.band.top});
  d.Add(std::int64_t{ws.band.thickness});
  d.Add(std::int64_t{ws.band.used_thickness});
}

void AddBorderCheck(Digest& d, std::span<const std::uint8_t> image, HoughAccumulator& accumulator) {
  EdgeResult edges;
  // The call fills edges and must come before the fields are read. Its return code is folded as
  // well, so a changed verdict shows even when the measures agree.
  d.Add(std::int64_t{CheckFingerEdges(image, edges, accumulator)});
  for (const int value :
       {edges.upper_step, edges.lower_step, edges.border_touch, edges.lower_votes, edges.upper_votes}) {
    d.Add(std::int64_t{value});
  }
  d.Add(edges.angle_degrees);
}

void AddOutline(Digest& d, std::span<const std::uint8_t> image) {
  OutlineResult outline;
  d.Add(std::int64_t{AnalyseOutline(image, outline)});
  d.Add(outline.position_ratio);
  d.Add(outline.aspect_ratio);
  d.Add(outline.contrast_ratio);
  for (const int value :
       {outline.blob_area, outline.blob.left, outline.blob.top, outline.blob.right, outline.blob.bottom,
        outline.comparison.left, outline.comparison.top, outline.comparison.right, outline.comparison.bottom,
        int{outline.centre_value}, outline.code}) {
    d.Add(std::int64_t{value});
  }
}

// Balance of the whole pattern and the structure class of its planes.
void AddPatternMeasures(Digest& d, std::span<const std::uint8_t> pattern, int width) {
  PatternBalance balance;
  d.Add(std::int64_t{MeasurePatternBalance(pattern, width, kPatternRows, balance)});
  for (const int value : {balance.vein_count, balance.undecided_share, balance.gap_measure}) d.Add(std::int64_t{value});
  std::array<std::uint32_t, 128> vein{}, background{};
  int planes_width = 0, planes_height = 0;
  // ASSERT_EQ needs a function returning void and leaves only this helper. The caller goes on,
  // with a digest that lacks the structure values.
  ASSERT_EQ(PackPatternPlanes(pattern, width, kPatternRows, vein, background, planes_width, planes_height), 0);
  SegmentStats stats;
  d.Add(std::int64_t{ClassifyPatternStructure(vein, background, planes_width, planes_height, stats)});
  for (const int value : {stats.segments, stats.longest, stats.shortest, stats.mean_length}) d.Add(std::int64_t{value});
  d.Add(stats.mean_inverse_square);
  d.Add(stats.mean_square);
}

// One extraction of a painted frame and every check run on it.
std::uint64_t PaintedFrameDigest(const Frame& frame) {
  Digest d;
  auto ws = ExtractionWorkspace::Create();
  // The buffer starts at zero, so bytes that the extraction leaves unwritten are the same in every
  // run.
  std::vector<std::uint8_t> pattern(kPatternBufferBytes);
  int width = 0, height = 0;
  // Extraction comes first because it fills the workspace: the edges folded next and the aligned
  // windows further down are read from it.
  d.Add(std::int64_t{ExtractVeinPattern(frame, kImageWidth, kImageHeight, pattern, width, height, *ws)});
  AddPattern(d, pattern, width, height);
  AddEdges(d, *ws);
  HoughAccumulator accumulator;
  AddBorderCheck(d, frame, accumulator);
  AddOutline(d, frame);
  std::array<std::int32_t, kAlignedWindowValues> windows{};
  // The frame is passed in both image places, so the windows are measured on one picture against
  // itself, along its own edges.
  d.Add(std::int64_t{MeasureAlignedWindows(frame, frame, kImageWidth, kImageHeight, ws->upper, ws->lower, windows)});
  d.AddAll(std::span<const std::int32_t>(windows));
  AddPatternMeasures(d, pattern, width);
  return d.value();
}

// The capture loop over the first frames of one placement of a simulated
// finger, every frame's state folded in, then the last frame's checks.
std::uint64_t SimulatedPlacementDigest(std::uint64_t finger_seed, std::uint32_t placement, int frames) {
  Digest d;
  const sim::FingerModel finger(finger_seed);
  auto run = CaptureRun::Create();
  HoughAccumulator accumulator;
  std::vector<std::uint8_t> image(kImageBytes);
  for (int frame = 0; frame < frames; ++frame) {
    // This closes the control loop: the frame is rendered with the LED powers the run holds after
    // the frame before. A changed power therefore alters the later images too, not just the values
    // folded here.
    finger.Render(placement, static_cast<std::uint64_t>(frame), AdjustedLeds(run->left_power, run->right_power), image);
    d.Add(std::int64_t{run->Frame(image)});
    for (const int value : {run->left_power, run->right_power, run->brightness_counter, run->edge_state.counter,
                            run->pattern_state->counter}) {
      d.Add(std::int64_t{value});
    }
    AddPattern(d, run->pattern, run->pattern_width, kPatternRows);
    AddEdges(d, *run->workspace);
    // The stored earlier pattern is folded too, so a change in the state carried between frames
    // shows at once.
    d.AddAll(std::span<const std::uint8_t>(run->pattern_state->previous.bytes));
    AddBorderCheck(d, image, accumulator);
  }
  // These read what the loop left behind, the last image and the last pattern, so frames should be
  // at least 1.
  AddOutline(d, image);
  AddPatternMeasures(d, run->pattern, run->pattern_width);
  return d.value();
}

Frame RandomBytes(std::uint32_t seed) {
  std::mt19937 random(seed);
  Frame frame(kImageBytes);
  // The cast keeps the low 8 bits of each draw. The output of mt19937 is fixed by the standard, so
  // the frame is the same with every library.
  for (auto& p : frame) p = static_cast<std::uint8_t>(random());
  return frame;
}

// Dark pits on a grid: many short valleys in every direction.
Frame Pits() {
  Frame frame(kImageBytes);
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      // Pits repeat every 13 columns and 11 rows, with dx from -6 to 6 and dy from -5 to 5. The
      // centre is 60, a direct neighbour 72, and from a squared distance of 16 on (60 + 192 = 252)
      // the cap of 250 holds, which also keeps the value within a byte.
      const int dx = x % 13 - 6, dy = y % 11 - 5;
      At(frame, x, y) = static_cast<std::uint8_t>(std::min(250, 60 + 12 * (dx * dx + dy * dy)));
    }
  }
  return frame;
}

// The veins are set before vary runs, so a case may change any field of the finger. As vary is a
// plain function pointer, the lambdas passed in cannot capture.
Frame PaintedWith(void (*vary)(PaintedFinger&)) {
  PaintedFinger finger;
  finger.veins = TypicalVeins(11);
  vary(finger);
  return Paint(finger);
}

struct PaintedCase {
  const char* name;
  Frame frame;
  std::uint64_t digest;
};

TEST(ImageWorkDigestTest, PaintedFramesGiveThePinnedResults) {
  const std::vector<PaintedCase> cases = {
      {"level", PaintedWith([](PaintedFinger&) {}), 0xB8B3EA1AAD115D2C},
      {"tilted left", PaintedWith([](PaintedFinger& f) { f.tilt_degrees = -4; }), 0x8EC45C15209BA35C},
      {"tilted right, noisy", PaintedWith([](PaintedFinger& f) { f.tilt_degrees = 6, f.noise = 5; }),
       0xEED7E7EB364F83A3},
      {"thick", PaintedWith([](PaintedFinger& f) { f.top = 14, f.bottom = 128; }), 0xD530374A3E2ED2FB},
      {"thin", PaintedWith([](PaintedFinger& f) { f.top = 52, f.bottom = 92; }), 0x94587529D3B98817},
      {"very noisy", PaintedWith([](PaintedFinger& f) { f.noise = 40, f.seed = 3; }), 0xD3434C899DA7C961},
      {"steep", PaintedWith([](PaintedFinger& f) { f.tilt_degrees = 30; }), 0x339D0C11D94596BC},
      {"touching the frame", PaintedWith([](PaintedFinger& f) { f.top = -4, f.bottom = 150, f.tilt_degrees = 2; }),
       0xFEC77B15D275D17B},
      {"flat 0", Flat(0), 0x6327995CFBDBC1E5},
      {"flat 128", Flat(128), 0x6E9D9D7745E21585},
      {"flat 255", Flat(255), 0x86C5DBCD62817759},
      {"random bytes", RandomBytes(5), 0x53797E6B12DC7CCB},
      {"pits", Pits(), 0xAC3906E6BDE03F71},
  };
  for (const PaintedCase& c : cases) {
    const std::uint64_t digest = PaintedFrameDigest(c.frame);
    // Printed before the check and for matching cases too, so one run shows the digests of all
    // cases; EXPECT_EQ lets the loop go on after a mismatch.
    std::printf("%-22s 0x%016" PRIX64 "\n", c.name, digest);
    EXPECT_EQ(digest, c.digest) << c.name;
  }
}

TEST(ImageWorkDigestTest, SimulatedCaptureFramesGiveThePinnedResults) {
  struct Case {
    std::uint64_t finger;
    std::uint32_t placement;
    std::uint64_t digest;
  };
  // The seeds of the accuracy test's fingers; eight frames take each
  // placement from the first LED powers to a steady finger.
  for (const Case& c : std::array<Case, 4>{{{1, 1, 0x5F138530650875B7},
                                            {2, 3, 0xC22591F19A29FD5F},
                                            {17, 2, 0x94EB659793AA2308},
                                            {50, 5, 0x6035078D7D9B186B}}}) {
    // The frame count is part of what is pinned: each frame adds its state to the digest, so
    // another count than 8 would change all four values. Finger 2 uses the seed 2 * 7919 = 15838.
    const std::uint64_t digest = SimulatedPlacementDigest(c.finger * 7919, c.placement, 8);
    std::printf("finger %2" PRIu64 " placement %u 0x%016" PRIX64 "\n", c.finger, c.placement, digest);
    EXPECT_EQ(digest, c.digest) << "finger " << c.finger << " placement " << c.placement;
  }
}

}  // namespace
}  // namespace torven::imaging::testing
