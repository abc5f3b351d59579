/*
 * Draws simple shapes into palette bitmaps and builds the four system icons from them. Every shape
 * ends in Plot, which drops pixels outside the bitmap, so callers may pass coordinates beyond its
 * edges. Rectangles leave out their right and bottom edges. LoadSystemIcon draws the icons on its
 * first call and hands out the same shared bitmaps from then on.
 */
#include "platform/ui/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace torven::platform::ui {

void BitmapPainter::Plot(int x, int y, std::uint8_t index) {
  if (x < 0 || y < 0 || x >= bitmap_.width || y >= bitmap_.height) return;
  bitmap_.pixels[std::size_t(y) * bitmap_.width + x] = index;
}

// Clipping the loop bounds first keeps a rectangle far larger than the bitmap from costing more
// than its visible part. An empty or inverted rectangle draws nothing.
void BitmapPainter::FillRect(int left, int top, int right, int bottom, std::uint8_t index) {
  for (int y = std::max(top, 0); y < std::min(bottom, bitmap_.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, bitmap_.width); ++x) Plot(x, y, index);
  }
}

void BitmapPainter::FillEllipse(int left, int top, int right, int bottom, std::uint8_t index) {
  // The centre is taken between the first and last pixel, which keeps the shape symmetric: from 1
  // to 31 it is 15.5, with a radius of 15.
  const double cx = (left + right - 1) / 2.0;
  const double cy = (top + bottom - 1) / 2.0;
  const double rx = (right - left) / 2.0;
  const double ry = (bottom - top) / 2.0;
  // An empty rectangle would otherwise divide by zero below.
  if (rx <= 0 || ry <= 0) return;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const double dx = (x - cx) / rx;
      const double dy = (y - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) Plot(x, y, index);
    }
  }
}

void BitmapPainter::FillRoundRect(int left, int top, int right, int bottom, int radius, std::uint8_t index) {
  // The radius is held to half the shorter side, so that the corner ellipses fit: a 10 by 6
  // rectangle with radius 5 gets 3. At 0 the ellipses are empty and the rectangles draw it all.
  radius = std::clamp(radius, 0, std::min(right - left, bottom - top) / 2);
  FillRect(left + radius, top, right - radius, bottom, index);
  FillRect(left, top + radius, right, bottom - radius, index);
  const int d = 2 * radius;
  FillEllipse(left, top, left + d, top + d, index);
  FillEllipse(right - d, top, right, top + d, index);
  FillEllipse(left, bottom - d, left + d, bottom, index);
  FillEllipse(right - d, bottom - d, right, bottom, index);
}

void BitmapPainter::DrawLine(int x0, int y0, int x1, int y1, int thickness, std::uint8_t index) {
  // One step per pixel along the longer axis leaves no gaps; the minimum of 1 avoids dividing by
  // zero when both ends are the same point.
  const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
  const int half = thickness / 2;
  for (int i = 0; i <= steps; ++i) {
    const int x = x0 + (x1 - x0) * i / steps;
    const int y = y0 + (y1 - y0) * i / steps;
    // Each step stamps a square. With thickness 4, a line from (10, 10) to (21, 21) takes 11
    // steps, and its first square covers 8 to 11 both ways.
    FillRect(x - half, y - half, x - half + thickness, y - half + thickness, index);
  }
}

namespace {

// Palette slots of the icons. kClear is an ordinary light colour, not transparency.
enum : std::uint8_t { kClear, kBody, kWhite };

Bitmap BlankIcon(std::uint32_t body) {
  Bitmap icon(32, 32, kClear);
  icon.palette[kClear] = 0xF0F0F0;
  icon.palette[kBody] = body;
  icon.palette[kWhite] = 0xFFFFFF;
  return icon;
}

// A blue disc with a white "i", as the system shows for information.
Bitmap InformationIcon() {
  Bitmap icon = BlankIcon(0x1F5FBF);
  BitmapPainter painter(icon);
  painter.FillEllipse(1, 1, 31, 31, kBody);
  painter.FillEllipse(13, 6, 19, 12, kWhite);
  painter.FillRect(13, 14, 19, 26, kWhite);
  return icon;
}

// A red disc with a white cross.
Bitmap ErrorIcon() {
  Bitmap icon = BlankIcon(0xC42B1C);
  BitmapPainter painter(icon);
  painter.FillEllipse(1, 1, 31, 31, kBody);
  painter.DrawLine(10, 10, 21, 21, 4, kWhite);
  painter.DrawLine(21, 10, 10, 21, 4, kWhite);
  return icon;
}

// A blue disc with a white question mark.
Bitmap QuestionIcon() {
  Bitmap icon = BlankIcon(0x1F5FBF);
  BitmapPainter painter(icon);
  painter.FillEllipse(1, 1, 31, 31, kBody);
  painter.DrawLine(11, 9, 20, 9, 3, kWhite);
  painter.DrawLine(20, 9, 20, 15, 3, kWhite);
  painter.DrawLine(20, 15, 15, 18, 3, kWhite);
  painter.FillRect(14, 18, 17, 21, kWhite);
  painter.FillRect(14, 23, 17, 26, kWhite);
  return icon;
}

// A yellow triangle with a black exclamation mark.
Bitmap WarningIcon() {
  Bitmap icon = BlankIcon(0xFFC83D);
  // This icon's mark is black, so the slot named kWhite is recoloured before drawing.
  icon.palette[kWhite] = 0x000000;
  BitmapPainter painter(icon);
  for (int row = 2; row < 30; ++row) {
    // Every second row widens the triangle by a pixel on each side: row 2 is 2 pixels wide, row 29
    // is 28.
    const int half = (row - 2) / 2 + 1;
    painter.FillRect(16 - half, row, 16 + half, row + 1, kBody);
  }
  painter.FillRect(14, 10, 18, 22, kWhite);
  painter.FillRect(14, 24, 18, 28, kWhite);
  return icon;
}

}  // namespace

std::shared_ptr<const Bitmap> LoadSystemIcon(std::uint32_t id) {
  static const auto information = std::make_shared<const Bitmap>(InformationIcon());
  static const auto error = std::make_shared<const Bitmap>(ErrorIcon());
  static const auto question = std::make_shared<const Bitmap>(QuestionIcon());
  static const auto warning = std::make_shared<const Bitmap>(WarningIcon());
  switch (id) {
    case kIdiInformation: return information;
    case kIdiError: return error;
    case kIdiQuestion: return question;
    case kIdiWarning: return warning;
    default: return nullptr;
  }
}

}  // namespace torven::platform::ui
