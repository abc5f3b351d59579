// Cropping decrypted frames into the images the libraries hand out: each
// frame is 142 rows of 256 bytes, and its image the 244 bytes that start 6
// bytes into every row.
#pragma once

#include <cstdint>
#include <span>

namespace torven::veinprovider {

// Copies the images of the whole frames in `frames`, in order, to `image`,
// which holds (frames.size() / 36,352) x 244 x 142 bytes.
void CopyFrameImages(std::span<const std::uint8_t> frames, std::uint8_t* image);

}  // namespace torven::veinprovider
