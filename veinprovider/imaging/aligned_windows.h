// Window statistics of a capture pair for the image quality gate: after the
// finger's tilt is removed, a fixed window of 148 x 40 pixels around the
// finger's middle is measured in both images (thickness, saturation,
// brightness, contrast and texture).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace torven::imaging {

inline constexpr int kAlignedWindowValues = 10;

// Measures the vein image `first` and the reference image `second` (both
// 244 x 142) with the edges of the last extraction (`upper`, `lower`: 244
// rows each, within 0..141). Writes thickness, saturation, mean, variance
// and texture of the first image, then the same of the second, and returns
// 10; returns -1 (output untouched) for other sizes or edge rows.
int MeasureAlignedWindows(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second, int width,
                          int height, std::span<const std::int32_t> upper, std::span<const std::int32_t> lower,
                          std::array<std::int32_t, kAlignedWindowValues>& output);

}  // namespace torven::imaging
