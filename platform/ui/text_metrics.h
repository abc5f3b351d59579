// Text measurement and dialog units. The window system draws nothing, so
// its fonts are metrics only: the default GUI font (DEFAULT_GUI_FONT) gives
// each half-width character (ASCII and half-width katakana) kHalfWidth
// pixels, every other character twice that, and each line kLineHeight
// pixels, close to what the renderer's font draws at its size.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/export.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

struct TextExtent {
  int width = 0;
  int height = 0;
  bool operator==(const TextExtent&) const = default;
};

inline constexpr int kHalfWidth = 7;
inline constexpr int kLineHeight = 16;

// GetTextExtentPoint32 of one line in the default GUI font.
TORVEN_PLATFORM_API TextExtent MeasureTextLine(std::u16string_view line);

// A dialog font's base units: the average character width and the height
// of its characters, in pixels.
struct DialogFont {
  int average_width = 0;
  int height = 0;
};
inline constexpr DialogFont kMsShellDlg8{6, 13};  // "MS Shell Dlg", 8 point
inline constexpr DialogFont kMsUiGothic9{6, 12};  // "MS UI Gothic", 9 point

// MapDialogRect: dialog units (a quarter of the average width across, an
// eighth of the height down) to pixels, rounded as the system does.
TORVEN_PLATFORM_API Rect MapDialogRect(const Rect& units, DialogFont font);

// A control's place given in dialog units as a template writes it (x, y,
// width, height), in pixels.
TORVEN_PLATFORM_API Rect DialogUnitsRect(int x, int y, int width, int height, DialogFont font);
// The window of a dialog whose client area measures `width` x `height`
// dialog units: its caption strip comes on top.
TORVEN_PLATFORM_API Rect DialogWindowRect(int width, int height, DialogFont font);

}  // namespace torven::platform::ui
