// Pictures at 24 bits per pixel, as a tile shows them: loaded from PNG or
// BMP files (what GDI+ would load for us), or made from a resource bitmap,
// and handed between modules as bitmap handles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/bitmap.h"

namespace torven::platform::ui {

class ResourceSet;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes per pixel (red, green, blue), rows top-down

  std::uint32_t ColourAt(int x, int y) const {
    const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
  }
};

// A bitmap handle (HBITMAP): a picture owned by whoever holds the handle,
// freed with DeleteObject.
using HBITMAP = Picture*;

inline constexpr Win32Error kErrorResourceNotFound = 1814;  // ERROR_RESOURCE_NAME_NOT_FOUND

// Reads a PNG or BMP file (any colour type; alpha is dropped). 2 when the
// file is missing or unreadable, 13 when it is no picture we read or its
// sizes are out of reason.
[[nodiscard]] TORVEN_PLATFORM_API Result<Picture> LoadPictureFile(const std::filesystem::path& path);
// The same from a file's bytes already read: 13 for anything else.
[[nodiscard]] TORVEN_PLATFORM_API Result<Picture> DecodePicture(std::span<const std::uint8_t> bytes);

// The palette bitmap at 24 bits per pixel.
TORVEN_PLATFORM_API Picture PictureFromBitmap(const Bitmap& bitmap);

// A handle owning `picture`; the caller frees it with DeleteObject.
TORVEN_PLATFORM_API HBITMAP NewBitmapHandle(Picture picture);
// Frees a handle; false for null.
TORVEN_PLATFORM_API bool DeleteObject(HBITMAP bitmap);

// LoadBitmapW: bitmap `id` of `resources` as a 24 bpp handle the caller
// frees with DeleteObject; null (last error kErrorResourceNotFound) when the
// set has no such bitmap.
TORVEN_PLATFORM_API HBITMAP LoadBitmapW(const ResourceSet& resources, std::uint32_t id);

}  // namespace torven::platform::ui
