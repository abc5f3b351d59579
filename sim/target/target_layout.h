// The windows trvtarget shows, as its INI file describes them.
//
//   [Target]             windows=NAME,...  the top-level windows (the first
//                        is the main window); bits=32|64 (64 unless given)
//   [NAME] (a window)    class, title, rect, style, ex_style, controls
//   [NAME] (a control)   class, id, text, rect, style, ex_style, label,
//                        controls, create_after_ms, show_after_ms
//
// rect is "left,top,right,bottom" (a child's in its parent's client area);
// style and ex_style are numbers (decimal or 0x hex) or style names joined
// by '|' (see kStyleNames); controls=NAME,... names the sections of the
// window's or control's children, so a control may hold others (edits in a
// group box, a child dialog). A control made late is created, or shown,
// that many milliseconds after its top-level window. label names an edit
// in the logon line its OK button prints (the section's name unless given).
// Every section is used once, which also rules out a control inside itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window.h"

namespace torven::sim::target {

struct ControlLayout {
  std::string section;
  std::u16string class_name;
  std::u16string text;
  std::string label;
  std::uint32_t id = 0;
  platform::ui::Rect rect;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  std::uint32_t create_after_ms = 0;  // 0: made with its parent
  std::uint32_t show_after_ms = 0;    // 0: shown as its style says
  std::vector<ControlLayout> children;
};

struct WindowLayout {
  std::string section;
  std::u16string class_name;
  std::u16string title;
  platform::ui::Rect rect;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  std::vector<ControlLayout> children;
};

struct TargetLayout {
  std::uint32_t bits = 64;
  std::vector<WindowLayout> windows;  // at least one; the first is the main window
};

// The layout `text` describes; nothing, with the fault in words naming its
// line, section and key in `error`, when it is not a layout.
std::optional<TargetLayout> ParseTargetLayout(std::string_view text, std::string& error);

// The same read from `file` (at most platform::kIniFileLimit bytes).
std::optional<TargetLayout> ReadTargetLayout(const std::string& file, std::string& error);

}  // namespace torven::sim::target
