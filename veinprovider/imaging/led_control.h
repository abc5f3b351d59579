// LED power control and finger presence from the brightness of a frame,
// used by the capture loop on every frame while a finger is placed.
#pragma once

#include <cstdint>
#include <span>

namespace torven::imaging {

// Moves the two LED powers (0..255; `left` lights the window over columns
// 37..121, `right` the one over columns 132..226, rows 51..90) so that each
// window's mean approaches 128: divided by 8 on a saturated window (mean
// 230 or more), half-way to 255 on a black one (mean 0 or 1), scaled by
// 128 / mean otherwise (1..255). Returns right mean + 256 x left mean. An
// empty image sets both powers to 64 and returns 0; a wrong size returns
// -1 with the powers untouched.
int AdjustLedPowers(std::span<const std::uint8_t> image, int width, int height, int& left, int& right);

struct PresenceResult {
  int window_mean = 0;
  int bright_mean = 0;  // mean of the window's pixels at or above window_mean
};

// Judges whether a finger lies on the sensor: with LED powers 16 or less a
// bright window (bright mean above 200) can only be outside light falling
// on an empty sensor. Returns 1 for a finger; 0 for none, setting both
// powers to 1; -1 for a wrong size (nothing changed).
int CheckFingerPresence(std::span<const std::uint8_t> image, int width, int height, int& left, int& right,
                        PresenceResult& result);

}  // namespace torven::imaging
