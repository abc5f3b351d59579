// Sizes shared by the image routines: the sensor delivers 8-bit grey frames
// of 244 x 142 pixels (row-major, 244 bytes per row), and a vein pattern is a
// ternary picture (0 background, 128 undecided, 255 vein) of 32 rows and 64
// to 128 columns, held in a 4096-byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torven::imaging {

inline constexpr int kImageWidth = 244;
inline constexpr int kImageHeight = 142;
inline constexpr std::size_t kImageBytes = std::size_t{kImageWidth} * kImageHeight;

inline constexpr int kPatternRows = 32;
inline constexpr int kMinPatternWidth = 64;
inline constexpr int kMaxPatternWidth = 128;
inline constexpr std::size_t kPatternBufferBytes = 4096;
// The central cut every comparison works on.
inline constexpr int kCropWidth = 64;
inline constexpr std::size_t kCropBytes = std::size_t{kCropWidth} * kPatternRows;

inline constexpr std::uint8_t kBackground = 0;
inline constexpr std::uint8_t kUndecided = 128;
inline constexpr std::uint8_t kVein = 255;

// Result of the routines for arguments they cannot work on; the outputs are
// left untouched then.
inline constexpr int kBadArguments = -1;

}  // namespace torven::imaging
