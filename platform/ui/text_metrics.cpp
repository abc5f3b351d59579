/*
 * Computes text sizes and dialog rectangles by plain arithmetic on fixed font metrics, without a
 * font or any stored state; the dialog functions all end in MapDialogRect.
 */
#include "platform/ui/text_metrics.h"

namespace torven::platform::ui {
namespace {

bool HalfWidth(char16_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F); }

// MulDiv rounding: to the nearest, halves away from zero.
int Scale(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  // Value 1 at 6/4 gives (6 + 2) / 4 = 2, and -1 gives (-6 - 2) / 4 = -2, because division
  // truncates towards zero.
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

TextExtent MeasureTextLine(std::u16string_view line) {
  int width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    // A surrogate pair is one character.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < line.size()) ++i;
    width += HalfWidth(c) ? kHalfWidth : 2 * kHalfWidth;
  }
  return TextExtent{width, kLineHeight};
}

Rect MapDialogRect(const Rect& units, DialogFont font) {
  // Edges are scaled, not sizes: with average width 6, a control at x 1 and 1 unit wide spans
  // pixels 2 to 3.
  return Rect{Scale(units.left, font.average_width, 4), Scale(units.top, font.height, 8),
              Scale(units.right, font.average_width, 4), Scale(units.bottom, font.height, 8)};
}

Rect DialogUnitsRect(int x, int y, int width, int height, DialogFont font) {
  return MapDialogRect(Rect{x, y, x + width, y + height}, font);
}

Rect DialogWindowRect(int width, int height, DialogFont font) {
  Rect window = DialogUnitsRect(0, 0, width, height, font);
  // Already in pixels, so added after scaling.
  window.bottom += kCaptionHeight;
  return window;
}

}  // namespace torven::platform::ui
