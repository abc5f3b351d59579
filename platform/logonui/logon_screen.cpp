// LogonUI's screen, as a logon screen shows it: without a selection every
// tile in a row, its picture over its name; with one the selected tile in
// the middle (its picture, texts, fields by kind: a text field, a password
// field showing marks, the submit arrow beside the field before it, command
// links as link text) and the others as buttons down the left; the
// status text with its icon at the foot. Rebuilt as controls whenever
// something changes, so the window renderer draws it and tests read it
// like any window.
#include <algorithm>
#include <string>

#include "platform/logonui/logon_ui.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/static_images.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/tile_pictures.h"
#include "platform/ui/window.h"

namespace torven::platform::logonui {
namespace {

using namespace com;

constexpr int kColumnLeft = 120;   // the selected tile's column
constexpr int kColumnRight = 520;
constexpr int kLabelWidth = 100;   // a field's label, left of the field
constexpr int kFieldHeight = 22;
constexpr int kRow = 28;
constexpr int kTextRow = 24;
constexpr int kCell = 144;         // a tile in the row: its picture and name

bool ShownWhenSelected(const Field& field) {
  return field.state == CPFS_DISPLAY_IN_SELECTED_TILE || field.state == CPFS_DISPLAY_IN_BOTH;
}

bool ShownWhenDeselected(const Field& field) {
  return field.state == CPFS_DISPLAY_IN_DESELECTED_TILE || field.state == CPFS_DISPLAY_IN_BOTH;
}

// The tile's name: its first large text shown when not selected, else its
// first large text at all.
std::u16string TileTitle(const Tile& tile) {
  const auto large = [](const Field& field) { return field.type == CPFT_LARGE_TEXT && !field.text.empty(); };
  for (const Field& field : tile.fields) {
    if (large(field) && ShownWhenDeselected(field)) return field.text;
  }
  const auto any = std::ranges::find_if(tile.fields, large);
  return any == tile.fields.end() ? std::u16string() : any->text;
}

// The tile's picture: its provider's bitmap, else a plain one of a tile
// picture's size.
std::shared_ptr<const ui::Picture> TilePicture(const Tile& tile) {
  for (const Field& field : tile.fields) {
    if (field.type == CPFT_TILE_IMAGE && field.picture) return field.picture;
  }
  static const auto placeholder = [] {
    auto plain = std::make_shared<ui::Picture>();
    plain->width = ui::kTilePictureSide;
    plain->height = ui::kTilePictureSide;
    plain->rgb.assign(std::size_t(plain->width) * plain->height * 3, 0xB4);
    return std::shared_ptr<const ui::Picture>(std::move(plain));
  }();
  return placeholder;
}

// How high `text` stands wrapped in `width`, by the system's text metrics
// (which measure wider than the renderer's font draws).
int WrappedHeight(std::u16string_view text, int width) {
  int lines = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(u'\n', start), text.size());
    lines += std::max(1, (ui::MeasureTextLine(text.substr(start, end - start)).width + width - 1) / width);
    start = end + 1;
  }
  return lines * ui::kLineHeight + 4;
}

std::u16string Heading(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
  switch (scenario) {
    case CPUS_LOGON: return u"Log on";
    case CPUS_UNLOCK_WORKSTATION: return u"This computer is locked";
    default: return u"Change a password";
  }
}

std::uint32_t StatusIcon(CREDENTIAL_PROVIDER_STATUS_ICON icon) {
  switch (icon) {
    case CPSI_ERROR: return ui::kIdiError;
    case CPSI_WARNING: return ui::kIdiWarning;
    case CPSI_SUCCESS: return ui::kIdiInformation;
    default: return 0;
  }
}

// Makes the screen's controls, children of one window.
class ScreenBuilder {
 public:
  ScreenBuilder(ui::WindowHandle screen, std::vector<std::shared_ptr<const ui::Picture>>& pictures)
      : screen_(screen), pictures_(pictures) {}

  ui::WindowHandle Control(std::u16string_view class_name, std::u16string text, std::uint32_t style, ui::Rect rect) {
    const auto made = ui::CreateWindow(ui::WindowSpec{std::u16string(class_name), std::move(text),
                                                      ui::kWsChild | ui::kWsVisible | style, 0, rect, screen_, 0, 0});
    return made ? *made : 0;
  }

  // A text, "&" shown as it is.
  void Text(std::u16string text, std::uint32_t align, ui::Rect rect) {
    Control(ui::kStaticClass, std::move(text), align | ui::kSsNoPrefix, rect);
  }

  // `picture` centred in `rect`; the screen keeps it while it shows.
  void Picture(std::shared_ptr<const ui::Picture> picture, ui::Rect rect) {
    const ui::WindowHandle control = Control(ui::kStaticClass, u"", ui::kSsBitmap | ui::kSsCenterImage, rect);
    ui::SendMessage(control, ui::kStmSetImage, ui::kImageBitmap,
                    reinterpret_cast<ui::LParam>(const_cast<ui::Picture*>(picture.get())));
    pictures_.push_back(std::move(picture));
  }

  void Icon(std::uint32_t id, ui::Rect rect) {
    const ui::WindowHandle control = Control(ui::kStaticClass, u"", ui::kSsIcon, rect);
    ui::SendMessage(control, ui::kStmSetImage, ui::kImageIcon, reinterpret_cast<ui::LParam>(ui::LoadIcon(nullptr, id)));
  }

 private:
  ui::WindowHandle screen_;
  std::vector<std::shared_ptr<const ui::Picture>>& pictures_;
};

// Every tile in rows: its picture over its name.
void TileRow(ScreenBuilder& screen, const std::vector<Tile>& tiles) {
  constexpr int kPerRow = kScreenWidth / kCell;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const int in_row = static_cast<int>(std::min<std::size_t>(tiles.size() - i / kPerRow * kPerRow, kPerRow));
    const int left = (kScreenWidth - in_row * kCell) / 2 + static_cast<int>(i % kPerRow) * kCell;
    const int top = 56 + static_cast<int>(i / kPerRow) * (kCell + kTextRow);
    screen.Picture(TilePicture(tiles[i]), {left, top, left + kCell, top + ui::kTilePictureSide});
    screen.Text(TileTitle(tiles[i]), ui::kSsCenter, {left, top + kCell - 12, left + kCell, top + kCell + 8});
  }
}

// The selected tile's picture and its fields, by kind, down the middle.
void SelectedTile(ScreenBuilder& screen, const Tile& tile) {
  int top = 40;
  screen.Picture(TilePicture(tile), {kColumnLeft, top, kColumnRight, top + ui::kTilePictureSide});
  top += ui::kTilePictureSide + 8;
  ui::Rect last_field{};
  for (const Field& field : tile.fields) {
    if (!ShownWhenSelected(field)) continue;
    const ui::Rect text_row{kColumnLeft, top, kColumnRight, top + kTextRow - 4};
    switch (field.type) {
      case CPFT_LARGE_TEXT:
      case CPFT_SMALL_TEXT: {
        if (field.text.empty()) continue;
        const int height = WrappedHeight(field.text, kColumnRight - kColumnLeft);
        screen.Text(field.text, ui::kSsCenter, {kColumnLeft, top, kColumnRight, top + height});
        top += height + kTextRow - ui::kLineHeight - 4;
        break;
      }
      case CPFT_EDIT_TEXT:
      case CPFT_PASSWORD_TEXT: {
        const std::uint32_t password = field.type == CPFT_PASSWORD_TEXT ? ui::kEsPassword : 0;
        screen.Text(field.label, ui::kSsLeft, {kColumnLeft, top + 3, kColumnLeft + kLabelWidth, top + kFieldHeight});
        last_field = {kColumnLeft + kLabelWidth, top, kColumnRight - kFieldHeight - 4, top + kFieldHeight};
        screen.Control(ui::kEditClass, field.text, password, last_field);
        top += kRow;
        break;
      }
      case CPFT_SUBMIT_BUTTON:
        if (last_field.Height() == 0) {
          last_field = {kScreenWidth / 2 - kFieldHeight / 2, top, kScreenWidth / 2 - kFieldHeight / 2, top + kFieldHeight};
          top += kRow;
        }
        screen.Control(ui::kButtonClass, u"\u2192", ui::kBsDefPushButton,
                       {last_field.right + 4, last_field.top, last_field.right + 4 + kFieldHeight, last_field.bottom});
        break;
      case CPFT_COMMAND_LINK:
        screen.Control(ui::kSysLinkClass, u"<a>" + field.text + u"</a>", 0,
                       {kColumnLeft + kLabelWidth, top, kColumnRight, top + kTextRow - 4});
        top += kTextRow;
        break;
      case CPFT_TILE_IMAGE:
        break;
      default:
        if (field.label.empty()) continue;
        screen.Text(field.label, ui::kSsLeft, text_row);
        top += kTextRow;
    }
  }
}

// The tiles not selected, as buttons down the left.
void OtherTiles(ScreenBuilder& screen, const std::vector<Tile>& tiles, std::size_t selected) {
  int top = 40;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    if (i == selected) continue;
    screen.Control(ui::kButtonClass, TileTitle(tiles[i]), ui::kBsPushButton, {8, top, kColumnLeft - 12, top + kRow});
    top += kRow + 4;
  }
}

}  // namespace

void LogonUi::Redraw() {
  if (window_ == 0) return;
  for (ui::WindowHandle child : ui::ChildWindows(window_)) (void)ui::DestroyWindow(child);
  screen_pictures_.clear();
  ScreenBuilder screen(window_, screen_pictures_);
  screen.Text(Heading(scenario_), ui::kSsCenter, {0, 12, kScreenWidth, 32});
  if (selected_) {
    SelectedTile(screen, tiles_[*selected_]);
    OtherTiles(screen, tiles_, *selected_);
  } else {
    TileRow(screen, tiles_);
  }
  if (status_text_.empty()) return;
  // At the foot, growing upwards with its lines.
  const int top = kScreenHeight - 8 - WrappedHeight(status_text_, kScreenWidth - 8 - kColumnLeft);
  const std::uint32_t icon = StatusIcon(status_icon_);
  if (icon != 0) screen.Icon(icon, {kColumnLeft - 40, top - 8, kColumnLeft - 8, top + 24});
  screen.Text(status_text_, ui::kSsLeft, {kColumnLeft, top, kScreenWidth - 8, kScreenHeight - 8});
}

Status LogonUi::SaveScreen(const std::filesystem::path& path) const { return ui::SaveWindowPng(window_, path); }

}  // namespace torven::platform::logonui
