// The two bit planes of a pattern and the central 64-column cut.
//
// Plane layout: rows top to bottom, ceil(width / 32) 32-bit words a row, the
// leftmost pixel in the most significant bit. A vein pixel (255) sets its
// bit in the vein plane, a background pixel (0) in the background plane,
// an undecided one (128) in neither.
#pragma once

#include <cstdint>
#include <span>

#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/wiped_array.h"

namespace torven::imaging {

// A pattern picture: `width` (64..128) x `height` (32) ternary pixels (0,
// 128, 255), row-major, in a buffer that holds the largest; wiped when
// destroyed.
struct VeinPatternImage {
  WipedArray<kPatternBufferBytes> pixels;
  int width = 0;
  int height = 0;
};

// Words a plane of width x height needs (0 for a non-positive size).
std::size_t PlaneWords(int width, int height);

// Packs the width x height pattern into the planes and writes the size.
// Returns 0, or -1 (outputs untouched) for a size outside 1..4096, a short
// pattern or planes shorter than PlaneWords.
int PackPatternPlanes(std::span<const std::uint8_t> pattern, int width, int height, std::span<std::uint32_t> vein,
                      std::span<std::uint32_t> background, int& width_out, int& height_out);

// The reverse: 255 where the vein bit is set, else 0 where the background
// bit is set, else 128. Returns 0 or -1 as above.
int UnpackPatternPlanes(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                        int height, std::span<std::uint8_t> pattern, int& width_out, int& height_out);

// Cuts columns (width - 64) / 2 .. + 63 (from 0 for narrower patterns,
// missing columns 0) of a width x 32 pattern into `destination` (at least
// 2048 bytes) and reports 64 x 32. Returns 0, or -1 with the outputs
// untouched when the height is not 32, the width is outside 1..640 or a
// buffer is short.
int CropCentre64(std::span<const std::uint8_t> pattern, int width, int height, std::span<std::uint8_t> destination,
                 int& width_out, int& height_out);

}  // namespace torven::imaging
