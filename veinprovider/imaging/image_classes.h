// The small image class family through which patterns are cropped: an 8-bit
// picture with a fixed capacity (at most 640 x 480) and a current size,
// seen as a raw picture, as an 8-bit grey bitmap (with its file and
// information headers and grey palette) and as a processor that cuts
// rectangles. OperationalImage joins them all over one shared picture.
//
// Capacities are chosen by the creator: patterns need 128 x 32, so a
// per-frame user keeps one small image instead of 1.5 MB of full-size
// buffers. Every buffer is wiped when it is freed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/secure_bytes.h"

namespace torven::imaging {

inline constexpr int kMaxImageWidth = 640;
inline constexpr int kMaxImageHeight = 480;

class Image {
 public:
  virtual ~Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Copies width x height bytes of `source` into the picture. Returns 0, or
  // -1 (picture unchanged) when the size exceeds the capacity, is negative,
  // or `source` is shorter.
  int LoadPixels(std::span<const std::uint8_t> source, int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int capacity_width() const { return capacity_width_; }
  int capacity_height() const { return capacity_height_; }
  // The current picture, width x height bytes, row-major.
  std::span<const std::uint8_t> pixels() const;

 protected:
  // Allocates the picture buffer (throws std::bad_alloc; see the factory).
  Image(int capacity_width, int capacity_height);

  platform::SecureBytes pixels_;
  int capacity_width_;
  int capacity_height_;
  int width_ = 0;
  int height_ = 0;
};

class RawImage : public virtual Image {
 protected:
  RawImage(int capacity_width, int capacity_height) : Image(capacity_width, capacity_height) {}
};

// The picture as an 8-bit grey Windows bitmap of the capacity's size.
class BmpImage : public virtual Image {
 public:
#pragma pack(push, 1)
  struct FileHeader {
    std::uint16_t type = 0x4D42;  // "BM"
    std::uint32_t size = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint32_t pixel_offset = 0;
  };
  struct InfoHeader {
    std::uint32_t header_size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 8;
    std::uint32_t compression = 0;
    std::uint32_t image_size = 0;
    std::int32_t x_pixels_per_metre = 0;
    std::int32_t y_pixels_per_metre = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t colours_important = 0;
  };
#pragma pack(pop)
  struct PaletteEntry {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t reserved;
  };

  int bits_per_pixel() const { return 8; }
  const FileHeader& file_header() const { return file_header_; }
  const InfoHeader& info_header() const { return info_header_; }
  const std::array<PaletteEntry, 256>& palette() const { return palette_; }
  // Room for the picture as 24-bit rows (3 bytes a pixel, capacity size).
  std::size_t colour_row_capacity() const { return colour_rows_.size(); }

 protected:
  BmpImage(int capacity_width, int capacity_height);

 private:
  platform::SecureBytes colour_rows_;
  FileHeader file_header_;
  InfoHeader info_header_;
  std::array<PaletteEntry, 256> palette_{};
};

class MultiFormatImage : public RawImage, public BmpImage {
 protected:
  MultiFormatImage(int capacity_width, int capacity_height)
      : Image(capacity_width, capacity_height),
        RawImage(capacity_width, capacity_height),
        BmpImage(capacity_width, capacity_height) {}
};

class ImageProcessor : public virtual Image {
 public:
  // Makes the rectangle (left, top, width x height) of the current picture
  // the new picture; parts outside the current picture take `fill`. Returns
  // 0, or -1 (picture unchanged) when the size is not positive or exceeds
  // the capacity.
  int CutRectangle(int left, int top, int width, int height, std::uint8_t fill);

 protected:
  ImageProcessor(int capacity_width, int capacity_height);

 private:
  platform::SecureBytes work_;
};

class OperationalImage final : public MultiFormatImage, public ImageProcessor {
 public:
  // An empty picture of the given capacity (1..640 by 1..480), or nullptr
  // for a bad capacity or when memory runs out. The caller owns it.
  static std::unique_ptr<OperationalImage> Create(int capacity_width = kMaxImageWidth,
                                                  int capacity_height = kMaxImageHeight);

 private:
  OperationalImage(int capacity_width, int capacity_height)
      : Image(capacity_width, capacity_height),
        MultiFormatImage(capacity_width, capacity_height),
        ImageProcessor(capacity_width, capacity_height) {}
};

}  // namespace torven::imaging
