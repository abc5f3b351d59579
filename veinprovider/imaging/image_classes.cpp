/*
 * Keeps 8-bit images in buffers sized once from a capacity, so loading or cutting an image that
 * fits needs no new allocation. Pixels lie row after row at the current width, not the capacity
 * width, so the stored size must change together with the pixels. Loading fills the buffer, and
 * cutting replaces it with a rectangle of itself. Sizes that don't fit are refused with the held
 * image unchanged.
 */
#include "veinprovider/imaging/image_classes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace torven::imaging {
namespace {

// Widening before the multiplication avoids int overflow; a negative size would wrap to a huge
// one, so check signs first.
std::size_t Area(int width, int height) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

}  // namespace

Image::Image(int capacity_width, int capacity_height)
    : pixels_(Area(capacity_width, capacity_height)),
      capacity_width_(capacity_width),
      capacity_height_(capacity_height) {}

int Image::LoadPixels(std::span<const std::uint8_t> source, int width, int height) {
  if (width < 0 || height < 0 || width > capacity_width_ || height > capacity_height_ ||
      source.size() < Area(width, height)) {
    return -1;
  }
  std::copy_n(source.begin(), Area(width, height), pixels_.begin());
  width_ = width;
  height_ = height;
  return 0;
}

std::span<const std::uint8_t> Image::pixels() const { return {pixels_.data(), Area(width_, height_)}; }

BmpImage::BmpImage(int capacity_width, int capacity_height)
    : Image(capacity_width, capacity_height), colour_rows_(Area(capacity_width, capacity_height) * 3) {
  // 256 palette entries of 4 bytes, then 14 + 40 bytes of headers: pixels start at byte 1078.
  constexpr std::uint32_t kHeadersAndPalette = 1024 + 54;
  file_header_.size = static_cast<std::uint32_t>(Area(capacity_width, capacity_height) * 8 / 8) + kHeadersAndPalette;
  file_header_.pixel_offset = kHeadersAndPalette;
  info_header_.width = capacity_width;
  info_header_.height = capacity_height;
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    palette_[i] = {level, level, level, 0};
  }
}

ImageProcessor::ImageProcessor(int capacity_width, int capacity_height)
    : Image(capacity_width, capacity_height), work_(Area(capacity_width, capacity_height)) {}

int ImageProcessor::CutRectangle(int left, int top, int width, int height, std::uint8_t fill) {
  if (width <= 0 || height <= 0 || width > capacity_width_ || height > capacity_height_) return -1;
  for (int y = 0; y < height; ++y) {
    // 64-bit sums keep extreme offsets from overflowing. With left = -2 and width 4, columns 0 and
    // 1 get the fill, 2 and 3 the image's columns 0 and 1.
    const std::int64_t source_row = std::int64_t{top} + y;
    std::uint8_t* out = work_.data() + Area(y, width);
    for (int x = 0; x < width; ++x) {
      const std::int64_t source_column = std::int64_t{left} + x;
      const bool inside = source_row >= 0 && source_row < height_ && source_column >= 0 && source_column < width_;
      out[x] = inside ? pixels_[static_cast<std::size_t>(source_row * width_ + source_column)] : fill;
    }
  }
  // The old width indexes the source, so the size changes only after the loop.
  pixels_.swap(work_);
  width_ = width;
  height_ = height;
  return 0;
}

std::unique_ptr<OperationalImage> OperationalImage::Create(int capacity_width, int capacity_height) {
  if (capacity_width < 1 || capacity_height < 1 || capacity_width > kMaxImageWidth ||
      capacity_height > kMaxImageHeight) {
    return nullptr;
  }
  try {
    return std::unique_ptr<OperationalImage>(new OperationalImage(capacity_width, capacity_height));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace torven::imaging
