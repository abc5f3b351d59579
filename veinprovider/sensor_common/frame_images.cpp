/*
 * Crops by treating all frames as one run of rows, which works because a frame is a whole number
 * of rows.
 */
#include "veinprovider/sensor_common/frame_images.h"

#include <algorithm>

#include "sensor/sensor_device_interface.h"

namespace torven::veinprovider {

void CopyFrameImages(std::span<const std::uint8_t> frames, std::uint8_t* image) {
  // Dividing first drops a trailing partial frame. Two frames give 284 rows; row 142, the second
  // frame's first, is read from byte 36,358 and lands at image byte 34,648.
  const std::size_t rows = frames.size() / sensor::kFrameSize * sensor::kFrameRows;
  for (std::size_t row = 0; row < rows; ++row) {
    std::copy_n(frames.begin() + static_cast<std::ptrdiff_t>(row * sensor::kFrameRowBytes + sensor::kFrameImageFirstColumn),
                sensor::kImageWidth, image + row * sensor::kImageWidth);
  }
}

}  // namespace torven::veinprovider
