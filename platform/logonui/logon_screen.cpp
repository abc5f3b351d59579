// LogonUI's screen: the tiles down the left, the selected tile's fields on
// the right (passwords as bullets), the status text at the bottom. Rebuilt
// as static controls whenever something changes, so the window renderer
// draws it and tests read it like any window.
#include <string>

#include "platform/logonui/logon_ui.h"
#include "platform/ui/controls.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/text.h"
#include "platform/ui/window.h"

namespace torven::platform::logonui {
namespace {

using namespace com;

constexpr int kLine = 24;
constexpr char16_t kBullet = u'\u25CF';

bool ShownWhenSelected(const Field& field) {
  return field.state == CPFS_DISPLAY_IN_SELECTED_TILE || field.state == CPFS_DISPLAY_IN_BOTH;
}

bool ShownWhenDeselected(const Field& field) {
  return field.state == CPFS_DISPLAY_IN_DESELECTED_TILE || field.state == CPFS_DISPLAY_IN_BOTH;
}

// The tile's name in the list: its first large text shown when not selected.
std::u16string TileTitle(const Tile& tile) {
  for (const Field& field : tile.fields) {
    if (field.type == CPFT_LARGE_TEXT && ShownWhenDeselected(field) && !field.text.empty()) return field.text;
  }
  return u"(tile)";
}

// One line for a field of the selected tile; empty when it shows nothing.
std::u16string FieldLine(const Field& field) {
  const std::u16string focus = field.interactive == CPFIS_FOCUSED ? u" |" : u"";
  switch (field.type) {
    case CPFT_TILE_IMAGE:
      return field.picture_width > 0 ? u"[picture " + platform::text::Utf8ToUtf16Lossy(std::to_string(field.picture_width)) +
                                           u" x " +
                                           platform::text::Utf8ToUtf16Lossy(std::to_string(field.picture_height)) + u"]"
                                     : u"[no picture]";
    case CPFT_LARGE_TEXT:
    case CPFT_SMALL_TEXT: return field.text;
    case CPFT_EDIT_TEXT: return field.label + u": " + field.text + focus;
    case CPFT_PASSWORD_TEXT: return field.label + u": " + std::u16string(field.text.size(), kBullet) + focus;
    case CPFT_SUBMIT_BUTTON: return u"[ \u2192 ]";
    case CPFT_COMMAND_LINK: return u"\u00BB " + field.text;
    default: return field.label;
  }
}

std::u16string Heading(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
  switch (scenario) {
    case CPUS_LOGON: return u"Log on";
    case CPUS_UNLOCK_WORKSTATION: return u"This computer is locked";
    default: return u"Change a password";
  }
}

std::u16string StatusLine(std::u16string_view text, CREDENTIAL_PROVIDER_STATUS_ICON icon) {
  if (text.empty()) return u"";
  switch (icon) {
    case CPSI_ERROR: return u"(x) " + std::u16string(text);
    case CPSI_WARNING: return u"(!) " + std::u16string(text);
    case CPSI_SUCCESS: return u"(v) " + std::u16string(text);
    default: return std::u16string(text);
  }
}

void Label(ui::WindowHandle parent, std::u16string text, int x, int y, int width) {
  (void)ui::CreateWindow(ui::WindowSpec{std::u16string(ui::kStaticClass), std::move(text),
                                        ui::kWsChild | ui::kWsVisible, 0, ui::Rect{x, y, x + width, y + kLine - 4},
                                        parent, 0, 0});
}

}  // namespace

void LogonUi::Redraw() {
  if (window_ == 0) return;
  for (ui::WindowHandle child : ui::ChildWindows(window_)) (void)ui::DestroyWindow(child);
  Label(window_, Heading(scenario_), 8, 8, 620);
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const std::u16string marker = selected_ == i ? u"\u25B6 " : u"   ";
    Label(window_, marker + TileTitle(tiles_[i]), 8, 40 + static_cast<int>(i) * kLine, 200);
  }
  if (selected_) {
    int y = 40;
    for (const Field& field : tiles_[*selected_].fields) {
      if (!ShownWhenSelected(field)) continue;
      std::u16string line = FieldLine(field);
      if (line.empty()) continue;
      Label(window_, std::move(line), 220, y, 410);
      y += kLine;
    }
  }
  Label(window_, StatusLine(status_text_, status_icon_), 8, 440, 620);
}

Status LogonUi::SaveScreen(const std::filesystem::path& path) const { return ui::SaveWindowPng(window_, path); }

}  // namespace torven::platform::logonui
