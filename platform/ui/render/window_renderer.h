// Draws a window, its controls and their texts (Japanese included) and
// pictures, its menu bar and the popup open on it to a PNG with cairo and
// pango, so a person can look at what a dialog shows. Besides the picture it tells what it drew, so tests check
// content (which controls, which texts, how big) rather than pixels.
//
// Reads window state only: rendering never waits on the window's owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

// One thing drawn: a window's frame, caption, control, text or picture.
struct RenderedItem {
  WindowHandle window = 0;
  std::u16string class_name;
  std::u16string text;     // the text drawn, if any ("&S" drawn as an underlined S)
  int mnemonic = -1;       // the underlined character's index in text, if any
  Rect text_rect;          // where the text's lines lie; what reaches past rect is cut off
  Rect rect;               // where it shows (a drop-down list: its closed field), in the picture's pixels
  int image_width = 0;     // the picture shown, if any
  int image_height = 0;
  int unknown_glyphs = 0;  // characters the fonts could not draw
  bool greyed = false;     // a menu item or toolbar button shown greyed
  bool checked = false;    // a menu item with a check mark (or a dot) / a toolbar button pressed in
};

// The class names of the items drawn for a window's menus and a toolbar's
// buttons (their `window` is the window or toolbar they belong to).
inline constexpr std::u16string_view kRenderedMenuBarItem = u"MenuBarItem";
inline constexpr std::u16string_view kRenderedMenuItem = u"#32768";  // an item of an open popup
inline constexpr std::u16string_view kRenderedToolbarButton = u"ToolbarButton";

struct Rendering {
  int width = 0;
  int height = 0;
  std::vector<RenderedItem> items;  // in drawing order; hidden windows are left out
  std::vector<std::uint8_t> png;

  // What was drawn of `window`; null when it was not drawn.
  const RenderedItem* Find(WindowHandle window) const;
};

// Draws `window` (its rectangle's size) with its visible children. 1400 for
// no window, 8 when drawing fails.
Result<Rendering> RenderWindow(WindowHandle window);

// RenderWindow, written to `path` whole or not at all.
Status SaveWindowPng(WindowHandle window, const std::filesystem::path& path);

}  // namespace torven::platform::ui
