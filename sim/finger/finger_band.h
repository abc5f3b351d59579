// Measures the finger band of an image the way a person reading it would: in
// each column, the rows around the middle that are lit (at least kLitLevel),
// walking out from row 71 until the dark margin. The demo prints these
// figures, and the tests hold the finger model to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace torven::sim {

struct FingerBand {
  std::size_t columns = 0;          // columns where row 71 is lit
  double mean_thickness = 0;        // rows
  int min_thickness = 0;
  int max_thickness = 0;
  int top_row = 0;                  // highest upper border row
  int bottom_row = 0;               // lowest lower border row
  bool touches_edge = false;        // the band reaches the first or last row
  double mean_inside = 0;           // grey level inside the band
  double mean_outside = 0;          // grey level outside it
};

inline constexpr std::uint8_t kLitLevel = 48;

// `image` is 244 x 142 bytes.
FingerBand MeasureFingerBand(std::span<const std::uint8_t> image);

// Whether the band is a finger's: lit nowhere is a dark sensor, and lit over
// every row of every column is the LEDs shining straight through an empty
// window, with no finger to leave dark margins.
bool ShowsAFinger(const FingerBand& band);

}  // namespace torven::sim
