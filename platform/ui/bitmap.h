// Bitmaps as our resources hold them: 8 bits per pixel with a palette of
// 0xRRGGBB colours, rows top-down. A BitmapPainter draws the simple shapes
// that pictures drawn in code are made of.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/export.h"

namespace torven::platform::ui {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::array<std::uint32_t, 256> palette{};  // 0xRRGGBB
  std::vector<std::uint8_t> pixels;          // width * height indices

  Bitmap() = default;
  Bitmap(int w, int h, std::uint8_t background) : width(w), height(h), pixels(std::size_t(w) * h, background) {}
  std::uint8_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  std::uint32_t ColourAt(int x, int y) const { return palette[At(x, y)]; }
};

// An animation clip (an AVI resource): its frames, all of one size, and how
// long each one shows.
struct Animation {
  std::uint32_t frame_ms = 0;
  std::vector<std::shared_ptr<const Bitmap>> frames;
};

// Draws palette indices into a bitmap; every shape is clipped to it.
class TORVEN_PLATFORM_API BitmapPainter {
 public:
  explicit BitmapPainter(Bitmap& bitmap) : bitmap_(bitmap) {}

  void FillRect(int left, int top, int right, int bottom, std::uint8_t index);
  // The ellipse inside the rectangle (right and bottom excluded).
  void FillEllipse(int left, int top, int right, int bottom, std::uint8_t index);
  // A rectangle with corners rounded by `radius`.
  void FillRoundRect(int left, int top, int right, int bottom, int radius, std::uint8_t index);
  // A straight line `thickness` pixels wide.
  void DrawLine(int x0, int y0, int x1, int y1, int thickness, std::uint8_t index);

 private:
  void Plot(int x, int y, std::uint8_t index);

  Bitmap& bitmap_;
};

// The system's own icons (IDI_*), drawn by us, 32 x 32.
inline constexpr std::uint32_t kIdiError = 32513;
inline constexpr std::uint32_t kIdiQuestion = 32514;
inline constexpr std::uint32_t kIdiWarning = 32515;
inline constexpr std::uint32_t kIdiInformation = 32516;
// The icon, or null for an id we do not draw.
TORVEN_PLATFORM_API std::shared_ptr<const Bitmap> LoadSystemIcon(std::uint32_t id);

}  // namespace torven::platform::ui
