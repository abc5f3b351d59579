/*
 * Turns a PublishedWindow into one flat run of bytes and rebuilds it from them. The record carries
 * no field names or version, so a value is known only by its place: each encoder and its decoder
 * must handle the same fields in the same order and widths. One writer or reader is passed through
 * the helpers for the list view, menus and toolbar, and its position is the state they share. The
 * list view and toolbar decoders return what they read without a verdict; DecodePublishedWindow
 * accepts or refuses the whole record at its end.
 */
#include "platform/ui/published_window_codec.h"

#include <string>

#include "platform/ui/little_endian.h"

namespace torven::platform::ui {
namespace {

void EncodeListView(LittleEndianWriter& out, const ListViewInfo& list) {
  out.I32(list.item_count);
  out.I32(list.focused);
  out.U32(static_cast<std::uint32_t>(list.columns.size()));
  for (const ListViewColumnInfo& column : list.columns) {
    out.Text(column.text);
    out.I32(column.width);
  }
  out.U32(static_cast<std::uint32_t>(list.selected.size()));
  for (const int row : list.selected) out.I32(row);
  // Rows carry their own cell counts, apart from the column count, so a row with fewer cells than
  // there are columns comes back as it was.
  out.U32(static_cast<std::uint32_t>(list.shown.size()));
  for (const auto& row : list.shown) {
    out.U32(static_cast<std::uint32_t>(row.size()));
    for (const std::u16string& cell : row) out.Text(cell);
  }
}

// Counts are checked against the bytes left, so no count makes it allocate
// more than the record holds.
ListViewInfo DecodeListView(LittleEndianReader& in) {
  ListViewInfo list;
  list.item_count = in.I32();
  list.focused = in.I32();
  // The argument is the fewest bytes one column can take: the 4-byte length of an empty text and a
  // 4-byte width. With 80 bytes left, no more than 10 columns can be real.
  for (std::uint32_t i = in.Count(4 + 4); i > 0 && in.ok(); --i) {
    ListViewColumnInfo column;
    column.text = in.Text();
    column.width = in.I32();
    list.columns.push_back(std::move(column));
  }
  for (std::uint32_t i = in.Count(4); i > 0 && in.ok(); --i) list.selected.push_back(in.I32());
  // A row without cells still takes the 4 bytes of its own count, hence the 4 here; for a cell it
  // is the length of an empty text.
  for (std::uint32_t i = in.Count(4); i > 0 && in.ok(); --i) {
    std::vector<std::u16string> row;
    for (std::uint32_t j = in.Count(4); j > 0 && in.ok(); --j) row.push_back(in.Text());
    list.shown.push_back(std::move(row));
  }
  return list;
}

// Writes the tree depth first: an entry's popup items follow it directly, before its next sibling.
// An entry without items ends in a count of 0, which the decoder relies on to know where the next
// entry starts.
void EncodeMenuEntries(LittleEndianWriter& out, const std::vector<MenuEntry>& entries) {
  out.U32(static_cast<std::uint32_t>(entries.size()));
  for (const MenuEntry& entry : entries) {
    out.U32(entry.id);
    out.Text(entry.text);
    out.U32(entry.flags);
    out.U64(entry.popup);
    EncodeMenuEntries(out, entry.items);
  }
}

// Popups nest no deeper than a person could follow; a deeper blob is no
// window (and never runs the decoder's stack out).
constexpr int kMostMenuDepth = 8;

// `depth` is 0 for a bar's or popup's own entries and grows by one per nested list, so entries at
// depths 0 to 8 are accepted and a list with entries at depth 9 is refused.
std::vector<MenuEntry> DecodeMenuEntries(LittleEndianReader& in, int depth, bool& too_deep) {
  // The id, the length of an empty text, the flags, the popup handle and the count of nested
  // items: 24 bytes at least.
  constexpr std::size_t kEntryBytes = 4 + 4 + 4 + 8 + 4;
  std::vector<MenuEntry> entries;
  std::uint32_t count = in.Count(kEntryBytes);
  // An empty list passes at any depth, because an entry at depth 8 still has its count of 0 read
  // by a call at depth 9.
  if (count > 0 && depth > kMostMenuDepth) {
    // The flag is shared by the whole recursion, so the loops of the calling levels stop too. The
    // refused entries stay unread, which leaves the reader in the middle of the tree.
    too_deep = true;
    return entries;
  }
  for (; count > 0 && in.ok() && !too_deep; --count) {
    MenuEntry entry;
    entry.id = in.U32();
    entry.text = in.Text();
    entry.flags = in.U32();
    entry.popup = static_cast<MenuHandle>(in.U64());
    entry.items = DecodeMenuEntries(in, depth + 1, too_deep);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The open popup is optional: a byte of 1 comes before its fields, and a byte of 0 ends the menus.
void EncodeMenus(LittleEndianWriter& out, const WindowMenus& menus) {
  out.U64(menus.bar);
  EncodeMenuEntries(out, menus.bar_items);
  out.U64(menus.system);
  EncodeMenuEntries(out, menus.system_items);
  out.U8(menus.open ? 1 : 0);
  if (!menus.open) return;
  out.U64(menus.open->menu);
  out.U8(static_cast<std::uint8_t>(menus.open->kind));
  out.I32(menus.open->index);
  out.I32(menus.open->at.x);
  out.I32(menus.open->at.y);
  EncodeMenuEntries(out, menus.open->items);
}

// False for a blob that is no window's menus.
bool DecodeMenus(LittleEndianReader& in, WindowMenus& menus) {
  bool too_deep = false;
  menus.bar = static_cast<MenuHandle>(in.U64());
  menus.bar_items = DecodeMenuEntries(in, 0, too_deep);
  menus.system = static_cast<MenuHandle>(in.U64());
  menus.system_items = DecodeMenuEntries(in, 0, too_deep);
  const std::uint8_t has_open = in.U8();
  // Encoding writes only 0 or 1 here, so another value means the bytes are not such a record.
  if (has_open > 1) return false;
  if (has_open == 1) {
    OpenMenu open;
    open.menu = static_cast<MenuHandle>(in.U64());
    const std::uint8_t kind = in.U8();
    // Checked before the cast, so no kind above kTracked gets into an OpenMenu.
    if (kind > static_cast<std::uint8_t>(OpenMenuKind::kTracked)) return false;
    open.kind = static_cast<OpenMenuKind>(kind);
    open.index = in.I32();
    open.at.x = in.I32();
    open.at.y = in.I32();
    open.items = DecodeMenuEntries(in, 0, too_deep);
    menus.open = std::move(open);
  }
  // One flag covers all three trees. Once it is set, the fields read after it came from the wrong
  // place, so `menus` must be discarded on false.
  return !too_deep;
}

void EncodeToolbar(LittleEndianWriter& out, const ToolbarInfo& toolbar) {
  out.I32(toolbar.button_width);
  out.I32(toolbar.button_height);
  out.I32(toolbar.image_width);
  out.I32(toolbar.image_height);
  out.U32(static_cast<std::uint32_t>(toolbar.buttons.size()));
  for (const ToolbarButtonInfo& button : toolbar.buttons) {
    out.I32(button.image);
    out.I32(button.command);
    out.U8(button.state);
    out.U8(button.style);
  }
  out.I32(toolbar.tip_command);
  out.Text(toolbar.tip);
}

ToolbarInfo DecodeToolbar(LittleEndianReader& in) {
  ToolbarInfo toolbar;
  toolbar.button_width = in.I32();
  toolbar.button_height = in.I32();
  toolbar.image_width = in.I32();
  toolbar.image_height = in.I32();
  // Buttons have a fixed size of 10 bytes: two 4-byte numbers, then the state and the style at one
  // byte each.
  for (std::uint32_t i = in.Count(4 + 4 + 1 + 1); i > 0 && in.ok(); --i) {
    ToolbarButtonInfo button;
    button.image = in.I32();
    button.command = in.I32();
    button.state = in.U8();
    button.style = in.U8();
    toolbar.buttons.push_back(button);
  }
  toolbar.tip_command = in.I32();
  toolbar.tip = in.Text();
  return toolbar;
}

}  // namespace

std::vector<std::uint8_t> EncodePublishedWindow(const PublishedWindow& window) {
  LittleEndianWriter out;
  const WindowInfo& info = window.info;
  out.U64(info.handle);
  out.Text(info.class_name);
  out.Text(info.text);
  out.U32(info.style);
  out.U32(info.ex_style);
  out.I32(info.rect.left);
  out.I32(info.rect.top);
  out.I32(info.rect.right);
  out.I32(info.rect.bottom);
  out.U64(info.parent);
  out.U64(info.owner);
  out.U32(info.id);
  out.U32(info.thread_id);
  out.U32(static_cast<std::uint32_t>(info.properties.size()));
  for (const auto& [name, value] : info.properties) {
    out.Text(name);
    out.U64(value);
  }
  out.U32(window.process_id);
  out.U32(static_cast<std::uint32_t>(window.items.size()));
  for (const ListItem& item : window.items) {
    out.Text(item.text);
    out.U64(static_cast<std::uint64_t>(item.data));
  }
  out.I32(window.selection);
  out.U32(window.text_limit);
  out.U64(window.last_active_popup);
  EncodeListView(out, window.list_view);
  EncodeMenus(out, window.menus);
  EncodeToolbar(out, window.toolbar);
  // Only whether there is a picture is recorded; its pixels are not part of these bytes.
  out.U8(window.has_picture ? 1 : 0);
  return out.Take();
}

std::optional<PublishedWindow> DecodePublishedWindow(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kEntryBytes = 4 + 8;  // an empty text and a value
  LittleEndianReader in(bytes);
  PublishedWindow window;
  WindowInfo& info = window.info;
  info.handle = static_cast<WindowHandle>(in.U64());
  info.class_name = in.Text();
  info.text = in.Text();
  info.style = in.U32();
  info.ex_style = in.U32();
  info.rect.left = in.I32();
  info.rect.top = in.I32();
  info.rect.right = in.I32();
  info.rect.bottom = in.I32();
  info.parent = static_cast<WindowHandle>(in.U64());
  info.owner = static_cast<WindowHandle>(in.U64());
  info.id = in.U32();
  info.thread_id = in.U32();
  for (std::uint32_t i = in.Count(kEntryBytes); i > 0 && in.ok(); --i) {
    // The name needs its own statement: an assignment evaluates its right side first, so reading
    // both in one would take the value before the text. A name that occurs twice keeps its last
    // value.
    std::u16string name = in.Text();
    info.properties[std::move(name)] = static_cast<std::uintptr_t>(in.U64());
  }
  window.process_id = in.U32();
  for (std::uint32_t i = in.Count(kEntryBytes); i > 0 && in.ok(); --i) {
    ListItem item;
    item.text = in.Text();
    item.data = static_cast<LParam>(in.U64());
    window.items.push_back(std::move(item));
  }
  window.selection = in.I32();
  window.text_limit = in.U32();
  window.last_active_popup = static_cast<WindowHandle>(in.U64());
  window.list_view = DecodeListView(in);
  // A refusal is only remembered here; the toolbar is still read, and the check at the end turns
  // the window down.
  const bool menus = DecodeMenus(in, window.menus);
  window.toolbar = DecodeToolbar(in);
  const std::uint8_t has_picture = in.U8();
  // Bytes left over refuse the window just as bad menus do, so a record with even one extra byte
  // at its end is not accepted.
  if (!in.AtEnd() || !menus || has_picture > 1) return std::nullopt;
  window.has_picture = has_picture == 1;
  return window;
}

}  // namespace torven::platform::ui
