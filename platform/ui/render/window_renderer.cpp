#include "platform/ui/render/window_renderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/export.h"
#include "platform/settings/private_file.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/menus.h"
#include "platform/ui/session_desktop.h"
#include "platform/ui/static_images.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/toolbar.h"

// Fontconfig keeps its font caches for the life of the process and guards
// them with atomics ThreadSanitizer cannot see (it is not instrumented; pango
// loads fonts on a thread of its own): what the sanitizers report inside it
// is not ours to find. Programs that render are tests and demos.
extern "C" TORVEN_PLATFORM_API const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" TORVEN_PLATFORM_API const char* __tsan_default_suppressions() { return "race:libfontconfig.so\n"; }

namespace torven::platform::ui {
namespace {

template <auto Free>
struct Freer {
  template <class T>
  void operator()(T* handle) const {
    Free(handle);
  }
};
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Freer<cairo_destroy>>;
using Layout = std::unique_ptr<PangoLayout, Freer<g_object_unref>>;
using Font = std::unique_ptr<PangoFontDescription, Freer<pango_font_description_free>>;
using Attributes = std::unique_ptr<PangoAttrList, Freer<pango_attr_list_unref>>;

// The colours of a plain, light desktop theme (0xRRGGBB).
constexpr std::uint32_t kFace = 0xF0F0F0;
constexpr std::uint32_t kBorder = 0x7A7A7A;
constexpr std::uint32_t kCaption = 0x2B579A;
constexpr std::uint32_t kCaptionText = 0xFFFFFF;
constexpr std::uint32_t kText = 0x000000;
constexpr std::uint32_t kGreyText = 0x8C8C8C;
constexpr std::uint32_t kButtonFace = 0xE1E1E1;
constexpr std::uint32_t kButtonBorder = 0xADADAD;
constexpr std::uint32_t kDefaultBorder = 0x0078D7;
constexpr std::uint32_t kLinkText = 0x0066CC;
constexpr int kFontPixels = 12;
// Wrapped lines stand closer than the font's own spacing (a fraction of
// it), about a dialog font's line apart as the system sets them: the
// looser spacing would cut off a template's last line.
constexpr float kLineSpacing = 0.8F;
// A closed drop-down list is one line of text in a field's border and
// margins; the template's height is the list's when dropped down, and the
// window system keeps no dropped state, so the list itself is never drawn.
constexpr int kClosedComboHeight = kLineHeight + 5;

enum class Align { kLeft, kCentre };

// How a control lays out its text, as the system's controls do: a button,
// field, tab or caption one line centred down its height, a static's text
// wrapped at words from the top. What does not fit is cut off at the
// control's edges, never drawn over a neighbour.
enum class Lines { kOne, kWrapped };

struct ShownText {
  std::u16string text;
  int mnemonic = -1;  // the underlined character's index in text
  bool link = false;  // the whole text underlined
};

// A control's text as shown: "&x" shows x underlined (the key that picks
// the control), "&&" one "&", a lone "&" at the end nothing.
ShownText WithoutPrefix(std::u16string_view text) {
  ShownText shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      shown.text.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) break;
    if (text[i] != u'&' && shown.mnemonic < 0) shown.mnemonic = static_cast<int>(shown.text.size());
    shown.text.push_back(text[i]);
  }
  return shown;
}

ShownText AsIs(std::u16string_view text) { return ShownText{std::u16string(text)}; }

// What Text drew: characters no font had, and where its lines lie (they
// may reach past the rectangle, where they are cut off).
struct DrawnText {
  int unknown_glyphs = 0;
  Rect extent;
};

void SetColour(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void FillRect(cairo_t* cr, const Rect& rect, std::uint32_t rgb) {
  SetColour(cr, rgb);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_fill(cr);
}

void OutlineRect(cairo_t* cr, const Rect& rect, std::uint32_t rgb, int width) {
  SetColour(cr, rgb);
  cairo_set_line_width(cr, width);
  const double inset = width / 2.0;
  cairo_rectangle(cr, rect.left + inset, rect.top + inset, rect.Width() - width, rect.Height() - width);
  cairo_stroke(cr);
}

Rect Offset(const Rect& rect, int dx, int dy) {
  return Rect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// Draws window after window into one cairo context and notes what it drew.
class Painter {
 public:
  Painter(cairo_t* cr, std::vector<RenderedItem>& items) : cr_(cr), items_(items) {
    font_.reset(pango_font_description_from_string("Noto Sans CJK JP"));
    pango_font_description_set_absolute_size(font_.get(), kFontPixels * PANGO_SCALE);
  }

  // Draws a top-level window filling the picture.
  void TopLevel(const WindowInfo& info) {
    const Rect frame{0, 0, info.rect.Width(), info.rect.Height()};
    FillRect(cr_, frame, kFace);
    int client_top = 0;
    RenderedItem item = Item(info, frame);
    if ((info.style & kWsCaption) == kWsCaption) {
      client_top = kCaptionHeight;
      const Rect caption{0, 0, frame.right, kCaptionHeight};
      FillRect(cr_, caption, kCaption);
      const Rect title{6, 0, caption.right - 6, kCaptionHeight};
      Note(item, AsIs(info.text), Text(AsIs(info.text), title, Align::kLeft, Lines::kOne, kCaptionText));
    }
    OutlineRect(cr_, frame, kBorder, 1);
    items_.push_back(std::move(item));
    const std::optional<WindowMenus> menus = MenusOf(info.handle);
    if (menus && menus->bar != 0) {
      MenuBar(info.handle, menus->bar_items, client_top, frame.right);
      client_top += kMenuBarHeight;
    }
    Children(info.handle, 0, client_top);
    // An open popup lies over everything else of the window.
    if (menus && menus->open) Popup(info, *menus->open);
  }

 private:
  RenderedItem Item(const WindowInfo& info, const Rect& rect) const {
    RenderedItem item;
    item.window = info.handle;
    item.class_name = info.class_name;
    item.rect = rect;
    return item;
  }

  // The bar's titles in a strip under the caption.
  void MenuBar(WindowHandle window, const std::vector<MenuEntry>& bar, int top, int width) {
    FillRect(cr_, {1, top, width - 1, top + kMenuBarHeight}, 0xFFFFFF);
    int left = 0;
    for (const MenuEntry& entry : bar) {
      const Rect title{left, top, left + MenuBarItemWidth(entry), top + kMenuBarHeight};
      RenderedItem item;
      item.window = window;
      item.class_name = kRenderedMenuBarItem;
      item.rect = title;
      item.greyed = (entry.flags & (kMfGrayed | kMfDisabled)) != 0;
      const ShownText shown = WithoutPrefix(entry.text);
      Note(item, shown, Text(shown, title, Align::kCentre, Lines::kOne, item.greyed ? kGreyText : kText));
      items_.push_back(std::move(item));
      left = title.right;
    }
  }

  // The popup open on the window: a framed column of its items, a check or
  // dot left of a checked one, an arrow right of a popup's.
  void Popup(const WindowInfo& owner, const OpenMenu& open) {
    constexpr int kMarkColumn = 22;
    int width = 0;
    int height = 4;
    for (const MenuEntry& entry : open.items) {
      width = std::max(width, MeasureTextLine(WithoutPrefix(entry.text).text).width);
      height += (entry.flags & kMfSeparator) != 0 ? kMenuSeparatorHeight : kMenuItemHeight;
    }
    const int left = open.at.x - owner.rect.left;
    int top = open.at.y - owner.rect.top;
    const Rect frame{left, top, left + width + 2 * kMarkColumn, top + height};
    FillRect(cr_, frame, kFace);
    OutlineRect(cr_, frame, kBorder, 1);
    top += 2;
    for (const MenuEntry& entry : open.items) {
      if ((entry.flags & kMfSeparator) != 0) {
        FillRect(cr_, {frame.left + 4, top + kMenuSeparatorHeight / 2, frame.right - 4, top + kMenuSeparatorHeight / 2 + 1},
                 kButtonBorder);
        top += kMenuSeparatorHeight;
        continue;
      }
      const Rect line{frame.left + 1, top, frame.right - 1, top + kMenuItemHeight};
      RenderedItem item;
      item.window = owner.handle;
      item.class_name = kRenderedMenuItem;
      item.rect = line;
      item.greyed = (entry.flags & (kMfGrayed | kMfDisabled)) != 0;
      item.checked = (entry.flags & kMfChecked) != 0;
      const std::uint32_t colour = item.greyed ? kGreyText : kText;
      if (item.checked) {
        const std::u16string_view mark = (entry.flags & kMftRadioCheck) != 0 ? u"\u25CF" : u"\u2713";
        (void)Text(AsIs(mark), {line.left, line.top, line.left + kMarkColumn, line.bottom}, Align::kCentre, Lines::kOne,
                   colour);
      }
      if ((entry.flags & kMfPopup) != 0) {
        (void)Text(AsIs(u"\u25B8"), {line.right - kMarkColumn, line.top, line.right, line.bottom}, Align::kCentre,
                   Lines::kOne, colour);
      }
      const ShownText shown = WithoutPrefix(entry.text);
      Note(item, shown,
           Text(shown, {line.left + kMarkColumn, line.top, line.right - kMarkColumn, line.bottom}, Align::kLeft,
                Lines::kOne, colour));
      items_.push_back(std::move(item));
      top += kMenuItemHeight;
    }
  }

  // The toolbar's buttons, each its image of the strip (greyed when it
  // cannot be clicked), and its separators.
  RenderedItem Toolbar(const WindowInfo& info, const Rect& rect) {
    RenderedItem item = Item(info, rect);
    const std::optional<ToolbarInfo> toolbar = ToolbarOf(info.handle);
    if (!toolbar) return item;
    std::optional<struct Picture> strip;
    if (const auto own = ControlImage(info.handle)) {
      strip = PictureFromBitmap(*own);
    } else {
      strip = OtherProcessPicture(info.handle);
    }
    for (std::size_t at = 0; at < toolbar->buttons.size(); ++at) {
      const ToolbarButtonInfo& button = toolbar->buttons[at];
      if ((button.state & kTbStateHidden) != 0) continue;
      const int left = rect.left + ToolbarButtonLeft(*toolbar, at);
      const int top = rect.top + kToolbarMargin;
      if ((button.style & kTbStyleSep) != 0) {
        FillRect(cr_, {left + kToolbarSeparatorWidth / 2, top + 2, left + kToolbarSeparatorWidth / 2 + 1,
                       top + toolbar->button_height - 2}, kButtonBorder);
        continue;
      }
      const Rect face{left, top, left + toolbar->button_width, top + toolbar->button_height};
      RenderedItem drawn;
      drawn.window = info.handle;
      drawn.class_name = kRenderedToolbarButton;
      drawn.rect = face;
      drawn.greyed = !ToolbarButtonClickable(button.state);
      drawn.checked = (button.state & (kTbStateChecked | kTbStatePressed)) != 0;
      if (drawn.checked) FillRect(cr_, face, kButtonFace);
      if (strip && (button.image + 1) * toolbar->image_width <= strip->width) {
        const StripImage image{*strip, button.image * toolbar->image_width, toolbar->image_width,
                               std::min(toolbar->image_height, strip->height)};
        Picture(image, left + (toolbar->button_width - image.width) / 2, top + (toolbar->button_height - image.height) / 2);
        drawn.image_width = image.width;
        drawn.image_height = image.height;
      }
      if (drawn.greyed) {
        cairo_set_source_rgba(cr_, 0.94, 0.94, 0.94, 0.65);  // the face over the image: greyed
        cairo_rectangle(cr_, face.left, face.top, face.Width(), face.Height());
        cairo_fill(cr_);
      }
      items_.push_back(std::move(drawn));
    }
    return item;
  }

  // One image of a strip of pictures side by side.
  struct StripImage {
    const struct Picture& strip;
    int x = 0;
    int width = 0;
    int height = 0;
    std::uint32_t ColourAt(int column, int row) const { return strip.ColourAt(x + column, row); }
  };

  // Notes on `item` the text it shows and where that text was drawn.
  static void Note(RenderedItem& item, const ShownText& shown, const DrawnText& drawn) {
    item.text = shown.text;
    item.mnemonic = shown.mnemonic;
    item.text_rect = drawn.extent;
    item.unknown_glyphs += drawn.unknown_glyphs;
  }

  void Children(WindowHandle parent, int dx, int dy) {
    for (const WindowHandle child : ChildWindows(parent)) {
      const auto info = GetWindowInfo(child);
      if (!info || !info->Visible()) continue;
      const Rect rect = DrawnRect(*info, Offset(info->rect, dx, dy));
      cairo_save(cr_);
      cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
      cairo_clip(cr_);
      items_.push_back(Control(*info, rect));
      cairo_restore(cr_);
      Children(child, rect.left, rect.top);
    }
  }

  // Where a control shows: its rectangle, a drop-down list only its closed field.
  static Rect DrawnRect(const WindowInfo& info, Rect rect) {
    if (text::EqualsIgnoringAsciiCase(info.class_name, kComboBoxClass)) {
      rect.bottom = rect.top + std::min(rect.Height(), kClosedComboHeight);
    }
    return rect;
  }

  RenderedItem Control(const WindowInfo& info, const Rect& rect) {
    if (text::EqualsIgnoringAsciiCase(info.class_name, kButtonClass)) return Button(info, rect);
    if (text::EqualsIgnoringAsciiCase(info.class_name, kStaticClass)) return Static(info, rect);
    if (text::EqualsIgnoringAsciiCase(info.class_name, kAnimateClass)) return Animation(info, rect);
    if (text::EqualsIgnoringAsciiCase(info.class_name, kEditClass)) return Field(info, rect, ShownEditText(info));
    if (text::EqualsIgnoringAsciiCase(info.class_name, kComboBoxClass)) return DropDownList(info, rect);
    if (text::EqualsIgnoringAsciiCase(info.class_name, kTabControlClass)) return Tabs(info, rect);
    if (text::EqualsIgnoringAsciiCase(info.class_name, kListViewClass)) return ListView(info, rect);
    if (text::EqualsIgnoringAsciiCase(info.class_name, kSysLinkClass)) return Link(info, rect);
    if (text::EqualsIgnoringAsciiCase(info.class_name, kToolbarClass)) return Toolbar(info, rect);
    // A page (a child dialog) shows what lies under it, such as its tab
    // control; only its controls draw.
    if (text::EqualsIgnoringAsciiCase(info.class_name, kDialogClass)) return Item(info, rect);
    return Unknown(info, rect);
  }

  // What an edit shows: a password edit one mark per character.
  static std::u16string ShownEditText(const WindowInfo& info) {
    if ((info.style & kEsPassword) == 0) return info.text;
    return std::u16string(info.text.size(), kPasswordMark);
  }

  // A white field with a border and one line of text.
  RenderedItem Field(const WindowInfo& info, const Rect& rect, std::u16string shown) {
    RenderedItem item = Item(info, rect);
    FillRect(cr_, rect, info.Enabled() ? 0xFFFFFF : kButtonFace);
    OutlineRect(cr_, rect, kButtonBorder, 1);
    const Rect inside{rect.left + 4, rect.top, rect.right - 4, rect.bottom};
    const ShownText line = AsIs(shown);
    Note(item, line, Text(line, inside, Align::kLeft, Lines::kOne, info.Enabled() ? kText : kGreyText));
    return item;
  }

  // The selected item in a field, and the button that drops the list down.
  RenderedItem DropDownList(const WindowInfo& info, const Rect& rect) {
    RenderedItem item = Field(info, rect, info.text);
    const int side = std::min(rect.Height(), 20);
    const Rect button{rect.right - side, rect.top, rect.right, rect.bottom};
    FillRect(cr_, button, kButtonFace);
    OutlineRect(cr_, button, kButtonBorder, 1);
    (void)Text(AsIs(u"\u25BE"), button, Align::kCentre, Lines::kOne, kText);
    return item;
  }

  // The tab titles along the top, the selected one raised; the page below.
  RenderedItem Tabs(const WindowInfo& info, const Rect& rect) {
    RenderedItem item = Item(info, rect);
    const std::optional<ListInfo> list = ListOf(info.handle);
    constexpr int kStripHeight = 24;
    if (!list || list->items.empty()) return item;
    OutlineRect(cr_, {rect.left, rect.top + kStripHeight - 1, rect.right, rect.bottom}, kButtonBorder, 1);
    int left = rect.left;
    for (std::size_t i = 0; i < list->items.size(); ++i) {
      const ShownText shown = WithoutPrefix(list->items[i].text);
      const int width = MeasureTextLine(shown.text).width + 16;
      const bool selected = static_cast<int>(i) == list->selection;
      const Rect tab{left, rect.top + (selected ? 0 : 2), left + width, rect.top + kStripHeight};
      FillRect(cr_, tab, selected ? 0xFFFFFF : kButtonFace);
      OutlineRect(cr_, tab, kButtonBorder, 1);
      const DrawnText drawn = Text(shown, tab, Align::kCentre, Lines::kOne, kText);
      if (selected) {
        Note(item, shown, drawn);
      } else {
        item.unknown_glyphs += drawn.unknown_glyphs;
      }
      left += width;
    }
    return item;
  }

  // The header's titles, then the rows shown, the selected ones marked;
  // columns of width 0 are not seen. The item's text is what shows: a line
  // per row, the cells apart by tabs.
  RenderedItem ListView(const WindowInfo& info, const Rect& rect) {
    RenderedItem item = Item(info, rect);
    FillRect(cr_, rect, 0xFFFFFF);
    OutlineRect(cr_, rect, kButtonBorder, 1);
    const std::optional<ListViewInfo> list = ListViewOf(info.handle);
    if (!list) return item;
    std::u16string shown_text;
    const auto line = [&](int top, int height, std::uint32_t colour, const auto& cell_text) {
      int left = rect.left;
      bool first = true;
      for (std::size_t column = 0; column < list->columns.size(); ++column) {
        const int width = list->columns[column].width;
        if (width == 0) continue;
        const Rect cell{left, top, left + width, top + height};
        const std::u16string text = cell_text(column);
        item.unknown_glyphs += Text(AsIs(text), {cell.left + 4, cell.top, cell.right - 4, cell.bottom}, Align::kLeft,
                                    Lines::kOne, colour).unknown_glyphs;
        shown_text += (first ? u"" : u"\t") + text;
        first = false;
        left += width;
      }
      shown_text += u'\n';
    };
    const Rect header{rect.left, rect.top, rect.right, rect.top + kListViewHeaderHeight};
    FillRect(cr_, header, kButtonFace);
    OutlineRect(cr_, header, kButtonBorder, 1);
    line(header.top, kListViewHeaderHeight, kText, [&](std::size_t column) { return list->columns[column].text; });
    for (std::size_t row = 0; row < list->shown.size(); ++row) {
      const int top = header.bottom + static_cast<int>(row) * kListViewRowHeight;
      const bool selected = std::binary_search(list->selected.begin(), list->selected.end(), static_cast<int>(row));
      if (selected) FillRect(cr_, {rect.left + 1, top, rect.right - 1, top + kListViewRowHeight}, kCaption);
      line(top, kListViewRowHeight, selected ? kCaptionText : kText, [&](std::size_t column) {
        return column < list->shown[row].size() ? list->shown[row][column] : std::u16string();
      });
    }
    item.text = std::move(shown_text);
    return item;
  }

  // The frame the animation shows now, centred when the style says so.
  RenderedItem Animation(const WindowInfo& info, const Rect& rect) {
    RenderedItem item = Item(info, rect);
    const bool centre = (info.style & kAcsCenter) != 0;
    const auto show = [&](const auto& frame) {
      Picture(frame, centre ? rect.left + (rect.Width() - frame.width) / 2 : rect.left,
              centre ? rect.top + (rect.Height() - frame.height) / 2 : rect.top);
      item.image_width = frame.width;
      item.image_height = frame.height;
    };
    if (const auto frame = ControlImage(info.handle)) {
      show(*frame);
    } else if (const auto drawn = OtherProcessPicture(info.handle)) {
      show(*drawn);  // another process's control: its owner drew it
    }
    return item;
  }

  RenderedItem Static(const WindowInfo& info, const Rect& rect) {
    RenderedItem item = Item(info, rect);
    const std::uint32_t type = info.style & kSsTypeMask;
    if (type == kSsBitmap || type == kSsIcon) {
      // A handle set with kStmSetImage shows in place of the template's picture.
      const StaticImages handles = StaticImagesOf(info.handle);
      const auto image = ControlImage(info.handle);
      if (type == kSsBitmap && handles.bitmap != nullptr) {
        StaticPicture(*handles.bitmap, info, rect, item);
      } else if (type == kSsIcon && handles.icon != nullptr) {
        StaticPicture(*handles.icon, info, rect, item);
      } else if (image) {
        StaticPicture(*image, info, rect, item);
      } else if (const auto drawn = OtherProcessPicture(info.handle)) {
        StaticPicture(*drawn, info, rect, item);  // another process's control: its owner drew it
      }
      return item;
    }
    const Align align = (type == kSsCenter) ? Align::kCentre : Align::kLeft;
    const ShownText shown = (info.style & kSsNoPrefix) != 0 ? AsIs(info.text) : WithoutPrefix(info.text);
    Note(item, shown, Text(shown, rect, align, Lines::kWrapped, info.Enabled() ? kText : kGreyText));
    return item;
  }

  template <class Image>
  void StaticPicture(const Image& image, const WindowInfo& info, const Rect& rect, RenderedItem& item) {
    const bool centre = (info.style & kSsCenterImage) != 0;
    const int x = centre ? rect.left + (rect.Width() - image.width) / 2 : rect.left;
    const int y = centre ? rect.top + (rect.Height() - image.height) / 2 : rect.top;
    Picture(image, x, y);
    item.image_width = image.width;
    item.image_height = image.height;
  }

  RenderedItem Button(const WindowInfo& info, const Rect& rect) {
    RenderedItem item = Item(info, rect);
    FillRect(cr_, rect, kButtonFace);
    const bool is_default = (info.style & kBsTypeMask) == kBsDefPushButton;
    OutlineRect(cr_, rect, is_default ? kDefaultBorder : kButtonBorder, is_default ? 2 : 1);
    const ShownText shown = WithoutPrefix(info.text);
    Note(item, shown, Text(shown, rect, Align::kCentre, Lines::kOne, info.Enabled() ? kText : kGreyText));
    return item;
  }

  // Link text: its "<a>" marks left out, the whole text underlined.
  RenderedItem Link(const WindowInfo& info, const Rect& rect) {
    RenderedItem item = Item(info, rect);
    ShownText shown{WithoutLinkMarks(info.text), -1, true};
    Note(item, shown, Text(shown, rect, Align::kLeft, Lines::kWrapped, info.Enabled() ? kLinkText : kGreyText));
    return item;
  }

  static std::u16string WithoutLinkMarks(std::u16string_view text) {
    std::u16string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::u16string_view rest = text.substr(i);
      const bool mark = rest.starts_with(u"<a>") || rest.starts_with(u"<a ") || rest.starts_with(u"</a>");
      const std::size_t end = mark ? text.find(u'>', i) : std::u16string_view::npos;
      if (end == std::u16string_view::npos) {
        shown.push_back(text[i]);
      } else {
        i = end;
      }
    }
    return shown;
  }

  // A class the renderer does not know yet: its outline and class name.
  RenderedItem Unknown(const WindowInfo& info, const Rect& rect) {
    RenderedItem item = Item(info, rect);
    OutlineRect(cr_, rect, kBorder, 1);
    Note(item, AsIs(info.class_name), Text(AsIs(info.class_name), rect, Align::kCentre, Lines::kOne, kGreyText));
    return item;
  }

  // Draws `shown` in `rect` as `lines` says, cut off at the rectangle's edges.
  DrawnText Text(const ShownText& shown, const Rect& rect, Align align, Lines lines, std::uint32_t colour) {
    if (shown.text.empty()) return {};
    const Layout layout(pango_cairo_create_layout(cr_));
    const std::string utf8 = text::Utf16ToUtf8Lossy(shown.text);
    pango_layout_set_text(layout.get(), utf8.c_str(), static_cast<int>(utf8.size()));
    pango_layout_set_font_description(layout.get(), font_.get());
    if (lines == Lines::kWrapped) {
      pango_layout_set_width(layout.get(), rect.Width() * PANGO_SCALE);
      pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
      pango_layout_set_line_spacing(layout.get(), kLineSpacing);
      pango_layout_set_alignment(layout.get(), align == Align::kCentre ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    } else {
      pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    }
    Underline(layout.get(), shown);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    const bool one = lines == Lines::kOne;
    const int left = (one && align == Align::kCentre) ? rect.left + (rect.Width() - width) / 2 : rect.left;
    const int top = one ? rect.top + (rect.Height() - height) / 2 : rect.top;
    cairo_save(cr_);
    cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_clip(cr_);
    SetColour(cr_, colour);
    cairo_move_to(cr_, left, top);
    pango_cairo_show_layout(cr_, layout.get());
    cairo_restore(cr_);
    const int extent_width = one ? width : rect.Width();
    return DrawnText{pango_layout_get_unknown_glyphs_count(layout.get()),
                     Rect{left, top, left + extent_width, top + height}};
  }

  // The mnemonic's character, or a link's whole text, underlined.
  static void Underline(PangoLayout* layout, const ShownText& shown) {
    if (shown.mnemonic < 0 && !shown.link) return;
    const auto at = static_cast<std::size_t>(std::max(shown.mnemonic, 0));
    const bool pair = at + 1 < shown.text.size() && (shown.text[at] & 0xFC00) == 0xD800;
    const std::size_t length = shown.link ? shown.text.size() : (pair ? 2 : 1);
    const std::size_t start = text::Utf16ToUtf8Lossy(std::u16string_view(shown.text).substr(0, at)).size();
    const std::size_t bytes = text::Utf16ToUtf8Lossy(std::u16string_view(shown.text).substr(at, length)).size();
    const Attributes attributes(pango_attr_list_new());
    PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    underline->start_index = static_cast<guint>(start);
    underline->end_index = static_cast<guint>(start + bytes);
    pango_attr_list_insert(attributes.get(), underline);  // the list owns it
    pango_layout_set_attributes(layout, attributes.get());
  }

  // A palette bitmap or a 24-bit picture: anything with a size and colours.
  template <class Image>
  void Picture(const Image& bitmap, int x, int y) {
    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap.width, bitmap.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int row = 0; row < bitmap.height; ++row) {
      auto* line = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(row) * stride);
      for (int column = 0; column < bitmap.width; ++column) line[column] = bitmap.ColourAt(column, row);
    }
    cairo_surface_mark_dirty(surface.get());
    cairo_set_source_surface(cr_, surface.get(), x, y);
    cairo_paint(cr_);
  }

  cairo_t* cr_;
  std::vector<RenderedItem>& items_;
  Font font_;
};

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  auto* png = static_cast<std::vector<std::uint8_t>*>(closure);
  png->insert(png->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

const RenderedItem* Rendering::Find(WindowHandle window) const {
  const auto found = std::find_if(items.begin(), items.end(), [&](const RenderedItem& item) { return item.window == window; });
  return found == items.end() ? nullptr : &*found;
}

Result<Rendering> RenderWindow(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  if (!info) return Result<Rendering>::Error(kErrorInvalidWindowHandle);
  Rendering rendering;
  rendering.width = std::max(1, info->rect.Width());
  rendering.height = std::max(1, info->rect.Height());
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, rendering.width, rendering.height));
  const Context cr(cairo_create(surface.get()));
  Painter(cr.get(), rendering.items).TopLevel(*info);
  cairo_surface_flush(surface.get());
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_write_to_png_stream(surface.get(), AppendPng, &rendering.png) != CAIRO_STATUS_SUCCESS) {
    return Result<Rendering>::Error(kErrorNotEnoughMemory);
  }
  return rendering;
}

Status SaveWindowPng(WindowHandle window, const std::filesystem::path& path) {
  const Result<Rendering> rendering = RenderWindow(window);
  if (!rendering) return rendering.error();
  // Whole or not at all, through a new file renamed over the old one.
  constexpr mode_t kPictureMode = 0644;
  return files::WriteFileAtomically(path, rendering->png, kPictureMode);
}

}  // namespace torven::platform::ui
