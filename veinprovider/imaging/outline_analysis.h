// Saturated-spot analysis of the reference image (the frame taken with the
// reference light only). A spot of saturated pixels of a plausible size and
// shape, away from the finger's borders and much brighter than the finger
// beside it, means light passes the finger where it should not (a finger
// that does not cover the window, or an object that is not a finger).
#pragma once

#include <cstdint>
#include <span>

namespace torven::imaging {

// Left/top inclusive, right/bottom exclusive.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

enum OutlineCode : int {
  kOutlineNoSpot = 0,
  kOutlineArea = 1,
  kOutlineCentre = 2,
  kOutlinePosition = 3,
  kOutlineAspect = 4,
  kOutlineContrast = 5,
  kOutlineSpotFound = 99,
};

struct OutlineResult {
  double position_ratio = 0.0;
  double aspect_ratio = 0.0;
  double contrast_ratio = 0.0;
  int blob_area = 0;
  PixelRect blob;
  PixelRect comparison;
  std::uint8_t centre_value = 0;
  int code = kOutlineNoSpot;  // the first criterion the spot failed, or 99
};

// Looks for the spot in a 244 x 142 image. Returns 0 when a spot meeting
// every criterion is found (code 99), 1 otherwise (codes 0..5), -1 for a
// short image (result zeroed).
int AnalyseOutline(std::span<const std::uint8_t> image, OutlineResult& result);

// The spot rectangle from the longest crossing bright runs in columns
// 37..206, rows 31..110 (pixels above 240); false when no runs cross.
bool FindBrightSpot(std::span<const std::uint8_t> image, PixelRect& spot);

// Mean of the pixels >= threshold inside `rect` (clipped to the 244 x 142
// image), 0 when there are none.
double WindowMean(std::span<const std::uint8_t> image, const PixelRect& rect, int threshold);

}  // namespace torven::imaging
