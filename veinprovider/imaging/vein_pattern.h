// Vein pattern extraction: one 244 x 142 finger frame becomes a ternary
// pattern (0 background, 128 undecided, 255 vein) 32 rows high and 64 to 128
// columns wide, normalised for the finger's tilt, thickness and position.
//
// Steps: trace the finger's upper and lower edges, measure the midline's
// tilt and rotate image and edges upright, smooth the valley profiles, mark
// the valleys along four directions, threshold their density, and resample
// the finger band so that its thickness becomes 32 rows.
//
// All working buffers and the last run's edges live in an
// ExtractionWorkspace owned by the caller, so that two sensors can be served
// at once; the capture loop keeps one per run and reads the edges back with
// CopyEdgeArrays right after its extraction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "veinprovider/imaging/image_format.h"

namespace torven::imaging {

// Where the finger band lies after rotation: mean upper edge row Y, mean
// thickness T and the thickness used, S = max(T, 32).
struct FingerBand {
  int top = 0;
  int thickness = 0;
  int used_thickness = 0;
};

struct ExtractionWorkspace {
  // A zeroed workspace, or nullptr when memory runs out. Its images are
  // wiped when it is destroyed.
  static std::unique_ptr<ExtractionWorkspace> Create();
  ~ExtractionWorkspace();

  using Image = std::array<std::uint8_t, kImageBytes>;
  using Edge = std::array<std::int32_t, kImageWidth>;

  Image copy{};
  Image rotated{};
  Image smoothed{};
  Image marks{};
  // Results of the last run: edges as traced, edges after tilt removal, and
  // the finger band measured on the latter.
  Edge upper{};
  Edge lower{};
  Edge rotated_upper{};
  Edge rotated_lower{};
  FingerBand band;
};

// Pattern width and the source window for a band of thickness S: the width
// n (64..128) closest to 32 x 212 / S, and the columns it is cut from.
struct PatternWindow {
  int width = 0;
  int first_column = 0;
  int span = 0;
};
PatternWindow PatternWindowFor(int used_thickness);

// Mean upper edge and thickness over the 64 central columns of edges of
// `width` columns.
FingerBand MeasureFingerBand(std::span<const std::int32_t> upper, std::span<const std::int32_t> lower, int width);

// Extracts the pattern of a 244 x 142 image into `pattern` (at least 4096
// bytes; width x 32 are written) and writes its size. Returns 0, or -1 (no
// output touched) for another image size, a short image or a short output.
// The caller owns every buffer; `workspace` keeps this run's edges.
int ExtractVeinPattern(std::span<const std::uint8_t> image, int width, int height, std::span<std::uint8_t> pattern,
                       int& pattern_width, int& pattern_height, ExtractionWorkspace& workspace);

// Copies `count` (0..244) values of each edge array of the workspace's last
// run into each output that is not empty: upper, lower, rotated upper,
// rotated lower. Returns 0, or -1 (nothing copied) for a bad count or an
// output shorter than `count`.
int CopyEdgeArrays(const ExtractionWorkspace& workspace, int count, std::span<std::int32_t> upper,
                   std::span<std::int32_t> lower, std::span<std::int32_t> rotated_upper,
                   std::span<std::int32_t> rotated_lower);

}  // namespace torven::imaging
