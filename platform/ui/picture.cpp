// Pictures: PNG files through cairo's reader, BMP files read here
// (uncompressed 8, 24 and 32 bits per pixel, either row order), palette
// bitmaps widened, and the bitmap handles that carry them between modules.
#include "platform/ui/picture.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>

#include "platform/last_error.h"
#include "platform/ui/resources.h"

namespace torven::platform::ui {
namespace {

constexpr std::size_t kMaxFileSize = 64u << 20;
// Caps a decoded picture at 4096 * 4096 * 3 bytes, which is 48 MiB.
constexpr int kMaxSide = 4096;

Result<Picture> NotAPicture() { return Result<Picture>::Error(kErrorInvalidData); }

std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The bytes promote to int, so the top one is made unsigned before its shift by 24 to keep
  // values from 0x80 up out of the sign bit. Callers check that at + 3 lies inside the span.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
}
std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t Be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!in || error) return Result<std::vector<std::uint8_t>>::Error(kErrorFileNotFound);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxFileSize) return Result<std::vector<std::uint8_t>>::Error(kErrorInvalidData);
  std::vector<std::uint8_t> bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return Result<std::vector<std::uint8_t>>::Error(kErrorFileNotFound);
  }
  return bytes;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

struct PngReader {
  std::span<const std::uint8_t> rest;
  static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // A request for more than is left fails whole, without copying a part. Otherwise `rest` moves
    // on, so the next call continues where this one ended.
    if (reader->rest.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->rest.data(), length);
    reader->rest = reader->rest.subspan(length);
    return CAIRO_STATUS_SUCCESS;
  }
};

Result<Picture> DecodePng(std::span<const std::uint8_t> bytes) {
  // Sizes from the header first, so cairo never sets out to hold a huge image.
  if (bytes.size() < 24 || Be32(bytes, 16) == 0 || Be32(bytes, 20) == 0 || Be32(bytes, 16) > kMaxSide ||
      Be32(bytes, 20) > kMaxSide) {
    return NotAPicture();
  }
  PngReader reader{bytes};
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create_from_png_stream(&PngReader::Read, &reader));
  // Cairo reports a failed read through the surface's status rather than by a null pointer, so
  // this test must come before the surface is used.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return NotAPicture();
  // Cairo asks for a flush before its pixel memory is read directly.
  cairo_surface_flush(surface.get());
  Picture picture;
  picture.width = cairo_image_surface_get_width(surface.get());
  picture.height = cairo_image_surface_get_height(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  picture.rgb.resize(std::size_t(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      std::uint32_t pixel = 0;  // native-endian ARGB (premultiplied; drawn over black)
      // Rows are found by stride, which may be larger than width * 4. A pixel of 0xFF102030 comes
      // out as the bytes 10, 20, 30 in hex.
      std::memcpy(&pixel, data + std::size_t(y) * stride + x * 4, 4);
      std::uint8_t* out = &picture.rgb[(std::size_t(y) * picture.width + x) * 3];
      out[0] = static_cast<std::uint8_t>(pixel >> 16);
      out[1] = static_cast<std::uint8_t>(pixel >> 8);
      out[2] = static_cast<std::uint8_t>(pixel);
    }
  }
  return picture;
}

Result<Picture> DecodeBmp(std::span<const std::uint8_t> bytes) {
  // 54 bytes are the 14-byte file header and the smallest accepted info header of 40, which covers
  // every fixed offset read below.
  if (bytes.size() < 54) return NotAPicture();
  const std::uint32_t pixels_at = Le32(bytes, 10);
  const std::uint32_t header_size = Le32(bytes, 14);
  const auto width = static_cast<std::int32_t>(Le32(bytes, 18));
  const auto height = static_cast<std::int32_t>(Le32(bytes, 22));
  const std::uint16_t bits = Le16(bytes, 28);
  const std::uint32_t compression = Le32(bytes, 30);
  std::uint32_t colours = Le32(bytes, 46);
  // INT32_MIN has to be refused before std::abs, which can't represent its positive value. A
  // negative height is valid and means the top row comes first.
  if (header_size < 40 || width <= 0 || height == 0 || height == INT32_MIN || width > kMaxSide ||
      std::abs(height) > kMaxSide || compression != 0 || (bits != 8 && bits != 24 && bits != 32)) {
    return NotAPicture();
  }
  // A count of 0 stands for the full palette of an 8-bit file.
  if (bits == 8 && colours == 0) colours = 256;
  const std::size_t palette_at = 14 + std::size_t(header_size);
  // The limit of 256 is tested first, so colours * 4 can't overflow in the sum after it.
  if (bits == 8 && (colours > 256 || palette_at + colours * 4 > bytes.size())) return NotAPicture();
  const int rows = std::abs(height);
  // Rows are padded to four bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
  // 12 bytes.
  const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
  // The first test keeps the subtraction from wrapping, and dividing avoids a product that could.
  // The stride is at least 4, because the width is at least 1. The last row must have its padding
  // too.
  if (pixels_at > bytes.size() || (bytes.size() - pixels_at) / stride < std::size_t(rows)) return NotAPicture();

  Picture picture{width, rows, std::vector<std::uint8_t>(std::size_t(width) * rows * 3)};
  for (int row = 0; row < rows; ++row) {
    const int y = height > 0 ? rows - 1 - row : row;  // positive height: bottom row first
    const std::uint8_t* in = bytes.data() + pixels_at + stride * row;
    for (int x = 0; x < width; ++x) {
      // Palette entries take four bytes, blue first, like the pixels of a 32-bit file; the fourth
      // byte is ignored in both.
      const std::uint8_t* bgr = bits == 8 ? (in[x] < colours ? bytes.data() + palette_at + in[x] * 4u : nullptr)
                                          : in + x * (bits / 8);
      std::uint8_t* out = &picture.rgb[(std::size_t(y) * width + x) * 3];
      if (bgr == nullptr) continue;  // an index past the palette stays black
      out[0] = bgr[2];
      out[1] = bgr[1];
      out[2] = bgr[0];
    }
  }
  return picture;
}

}  // namespace

Result<Picture> LoadPictureFile(const std::filesystem::path& path) {
  auto bytes = ReadWholeFile(path);
  if (!bytes) return Result<Picture>::Error(bytes.error());
  return DecodePicture(*bytes);
}

Result<Picture> DecodePicture(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Repeated here because callers may pass bytes that didn't come through ReadWholeFile.
  if (bytes.size() > kMaxFileSize) return NotAPicture();
  if (bytes.size() >= 8 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin())) {
    return DecodePng(bytes);
  }
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes);
  return NotAPicture();
}

Picture PictureFromBitmap(const Bitmap& bitmap) {
  // Sized by the pixel count, so that count must equal width * height for ColourAt to stay in
  // range. Each pixel must be a valid palette index, as none is checked.
  Picture picture{bitmap.width, bitmap.height, std::vector<std::uint8_t>(bitmap.pixels.size() * 3)};
  for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
    const std::uint32_t colour = bitmap.palette[bitmap.pixels[i]];
    picture.rgb[i * 3] = static_cast<std::uint8_t>(colour >> 16);
    picture.rgb[i * 3 + 1] = static_cast<std::uint8_t>(colour >> 8);
    picture.rgb[i * 3 + 2] = static_cast<std::uint8_t>(colour);
  }
  return picture;
}

// Null when the Picture object can't be allocated.
HBITMAP NewBitmapHandle(Picture picture) { return new (std::nothrow) Picture(std::move(picture)); }

bool DeleteObject(HBITMAP bitmap) {
  if (bitmap == nullptr) return false;
  delete bitmap;
  return true;
}

HBITMAP LoadBitmapW(const ResourceSet& resources, std::uint32_t id) {
  const std::shared_ptr<const Bitmap> bitmap = resources.LoadBitmap(id);
  if (!bitmap) {
    SetLastWin32Error(kErrorResourceNotFound);
    return nullptr;
  }
  // The handle gets pixels of its own, so it stays valid after the shared resource bitmap is
  // released.
  return NewBitmapHandle(PictureFromBitmap(*bitmap));
}

}  // namespace torven::platform::ui
