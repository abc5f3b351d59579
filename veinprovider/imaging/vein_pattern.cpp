/*
 * Turns a finger image into a ternary pattern through a fixed chain of steps that share the
 * caller's workspace. ExtractVeinPattern traces the edges, turns image and edges upright, smooths,
 * marks and thresholds valleys, then measures the band on the turned edges. PatternWindowFor
 * converts the band's thickness into a pattern width and source columns, and the resampled result
 * is thresholded again. CopyEdgeArrays reads the edges left in the workspace, so it has to run
 * before the next extraction overwrites them.
 */
#include "veinprovider/imaging/vein_pattern.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/secure_bytes.h"
#include "veinprovider/imaging/area_resample.h"
#include "veinprovider/imaging/finger_edges.h"
#include "veinprovider/imaging/profile_smoothing.h"
#include "veinprovider/imaging/rotation.h"
#include "veinprovider/imaging/valley_marks.h"

namespace torven::imaging {
namespace {

constexpr int kW = kImageWidth;
constexpr int kH = kImageHeight;
constexpr int kRotationColumn = 100;
constexpr int kMinThickness = 32;

// Densities 41 to 139 stay undecided; 40 still counts as background and 140 already as vein.
std::uint8_t ThresholdMarks(std::uint8_t density) {
  if (density <= 40) return kBackground;
  return density < 140 ? kUndecided : kVein;
}

// Cuts the 0 to 255 scale in thirds, since resampling mixes the three levels: a mean of 85 gives
// background, 86 to 169 undecided and 170 vein.
std::uint8_t ThresholdPattern(std::uint8_t mean) {
  if (mean <= 85) return kBackground;
  return mean < 170 ? kUndecided : kVein;
}

}  // namespace

std::unique_ptr<ExtractionWorkspace> ExtractionWorkspace::Create() {
  return std::unique_ptr<ExtractionWorkspace>(new (std::nothrow) ExtractionWorkspace());
}

// Wiping the whole object works because its members are plain arrays and integers. A member owning
// memory would have its pointer overwritten before its own destructor ran.
ExtractionWorkspace::~ExtractionWorkspace() {
  platform::SecureWipe(this, sizeof(*this));
}

// Picks n so that s * n comes closest to 32 * 212 = 6784, which keeps the scale nearly equal in
// both directions. For s = 60, q is 113; 113 misses by 4 and 114 by 56, so the width is 113 over
// columns 16 to 227. The floor of 32 also rules out a division by zero.
PatternWindow PatternWindowFor(int used_thickness) {
  const int s = std::max(used_thickness, kMinThickness);
  const int target = kPatternRows * (kW - 32);
  const int q = target / s;
  // Squared in 64 bits so that the sign of the miss drops out; on a tie the smaller width stays.
  const auto miss = [&](int n) {
    const std::int64_t d = std::int64_t{s} * n - target;
    return d * d;
  };
  PatternWindow window{miss(q + 1) < miss(q) ? q + 1 : q, 16, kW - 32};
  // A clamped width no longer suits the fixed 212 columns, so the span is recomputed from the
  // thickness and centred. For s = 50 the best width 136 becomes 128, the span 128 * 50 / 32 = 200
  // and the first column 22.
  if (window.width < kMinPatternWidth || window.width > kMaxPatternWidth) {
    window.width = std::clamp(window.width, kMinPatternWidth, kMaxPatternWidth);
    window.span = window.width * s / kPatternRows;
    window.first_column = (kW - window.span) / 2;
  }
  return window;
}

// Both spans must reach column width / 2 + 31 and width must be at least 64; for 244 columns the
// means cover 90 to 153. The divisions drop fractions.
FingerBand MeasureFingerBand(std::span<const std::int32_t> upper, std::span<const std::int32_t> lower, int width) {
  int sum_top = 0;
  int sum_thickness = 0;
  for (int x = width / 2 - 32; x < width / 2 + 32; ++x) {
    sum_top += upper[x];
    sum_thickness += lower[x] - upper[x];
  }
  FingerBand band{sum_top / 64, sum_thickness / 64, 0};
  band.used_thickness = std::max(band.thickness, kMinThickness);
  return band;
}

int ExtractVeinPattern(std::span<const std::uint8_t> image, int width, int height, std::span<std::uint8_t> pattern,
                       int& pattern_width, int& pattern_height, ExtractionWorkspace& ws) {
  if (width != kW || height != kH || image.size() < kImageBytes || pattern.size() < kPatternBufferBytes) {
    return kBadArguments;
  }
  std::memcpy(ws.copy.data(), image.data(), kImageBytes);
  if (TraceFingerEdges(ws.copy, kW, kH, ws.upper, ws.lower) != 0) return kBadArguments;

  // Tilt removal about the band's middle at column 100.
  const UprightEdges tilt =
      TurnEdgesUpright(ws.upper, ws.lower, kW, kH, kRotationColumn, ws.rotated_upper, ws.rotated_lower);
  // A failed rotation does not end the extraction: the later steps then read the unturned copy.
  const bool rotated = RotateImage(ws.copy.data(), kW, kH, kRotationColumn, tilt.centre_row, tilt.angle, 0,
                                   {0, 0, kW, kH}, ws.rotated.data(), kW) == 0;
  const std::uint8_t* current = rotated ? ws.rotated.data() : ws.copy.data();

  // The mark image doubles as the smoothing's scratch before it is marked.
  SmoothProfiles(current, ws.marks.data(), ws.smoothed.data(), kW, kH);
  MarkValleys(ws.smoothed.data(), ws.marks.data(), kW, kH);
  std::transform(ws.marks.begin(), ws.marks.end(), ws.marks.begin(), ThresholdMarks);

  ws.band = MeasureFingerBand(ws.rotated_upper, ws.rotated_lower, kW);
  const PatternWindow window = PatternWindowFor(ws.band.used_thickness);
  // A band thinner than 32 rows is still read as 32 rows counted from its top edge.
  const ResampleWindow source{window.first_column, ws.band.top, window.span, ws.band.used_thickness};
  if (ResampleArea(ws.marks.data(), kW, kH, source, pattern.data(), window.width, kPatternRows) != 0) {
    return kBadArguments;
  }
  // Limits the threshold to the width * 32 bytes in use; the rest of a larger buffer is not
  // thresholded.
  const auto out = pattern.first(static_cast<std::size_t>(window.width) * kPatternRows);
  std::transform(out.begin(), out.end(), out.begin(), ThresholdPattern);
  pattern_width = window.width;
  pattern_height = kPatternRows;
  return 0;
}

int CopyEdgeArrays(const ExtractionWorkspace& ws, int count, std::span<std::int32_t> upper,
                   std::span<std::int32_t> lower, std::span<std::int32_t> rotated_upper,
                   std::span<std::int32_t> rotated_lower) {
  if (count < 0 || count > kW) return kBadArguments;
  const std::size_t n = static_cast<std::size_t>(count);
  const std::span<std::int32_t> outputs[] = {upper, lower, rotated_upper, rotated_lower};
  // All four outputs are checked before the first copy, so a short one cannot leave the others
  // half filled.
  for (const auto& output : outputs) {
    if (!output.empty() && output.size() < n) return kBadArguments;
  }
  // Must keep the order of `outputs`, because the loop pairs the two lists by index.
  const ExtractionWorkspace::Edge* sources[] = {&ws.upper, &ws.lower, &ws.rotated_upper, &ws.rotated_lower};
  for (int i = 0; i < 4; ++i) {
    if (!outputs[i].empty()) std::copy_n(sources[i]->begin(), n, outputs[i].begin());
  }
  return 0;
}

}  // namespace torven::imaging
