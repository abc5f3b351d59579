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
  for (std::uint32_t i = in.Count(4 + 4); i > 0 && in.ok(); --i) {
    ListViewColumnInfo column;
    column.text = in.Text();
    column.width = in.I32();
    list.columns.push_back(std::move(column));
  }
  for (std::uint32_t i = in.Count(4); i > 0 && in.ok(); --i) list.selected.push_back(in.I32());
  for (std::uint32_t i = in.Count(4); i > 0 && in.ok(); --i) {
    std::vector<std::u16string> row;
    for (std::uint32_t j = in.Count(4); j > 0 && in.ok(); --j) row.push_back(in.Text());
    list.shown.push_back(std::move(row));
  }
  return list;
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
  const std::uint8_t has_picture = in.U8();
  if (!in.AtEnd() || has_picture > 1) return std::nullopt;
  window.has_picture = has_picture == 1;
  return window;
}

}  // namespace torven::platform::ui
