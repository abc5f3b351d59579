// Fuzz target of the picture reader: a logo file named in the registry
// (LOGO) is outside input, so any bytes must give a picture of sane sizes
// or the refusal 13, never a read outside the file or a huge allocation.
// The reader's own signature test picks PNG or BMP; the seeds hold one of
// each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/ui/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torven::platform;
  const auto picture = ui::DecodePicture(std::span<const std::uint8_t>(data, size));
  if (!picture) {
    if (picture.error() != kErrorInvalidData) std::abort();
    return 0;
  }
  if (picture->width <= 0 || picture->height <= 0 || picture->width > 4096 || picture->height > 4096) std::abort();
  if (picture->rgb.size() != std::size_t(picture->width) * picture->height * 3) std::abort();
  // The last pixel lies inside the picture's bytes.
  if (picture->ColourAt(picture->width - 1, picture->height - 1) > 0xFFFFFF) std::abort();
  return 0;
}
