#include "platform/ui/published_window_codec.h"

#include <string>

namespace torven::platform::ui {
namespace published_window_codec {

class Writer {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void I32(int value) { U32(static_cast<std::uint32_t>(value)); }
  void Text(const std::u16string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    for (const char16_t c : text) {
      U8(static_cast<std::uint8_t>(c));
      U8(static_cast<std::uint8_t>(c >> 8));
    }
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads fields in order; once a read runs past the end every later read
// fails too, so the caller checks ok() once at the end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && position_ == bytes_.size(); }
  std::size_t Left() const { return bytes_.size() - position_; }

  std::uint64_t Unsigned(int size) {
    if (!ok_ || Left() < static_cast<std::size_t>(size)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{bytes_[position_ + i]} << (8 * i);
    position_ += static_cast<std::size_t>(size);
    return value;
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
  std::uint64_t U64() { return Unsigned(8); }
  int I32() { return static_cast<int>(U32()); }
  std::u16string Text() {
    const std::uint32_t count = U32();
    if (!ok_ || Left() / 2 < count) {
      ok_ = false;
      return {};
    }
    std::u16string text(count, u'\0');
    for (char16_t& c : text) c = static_cast<char16_t>(Unsigned(2));
    return text;
  }
  // A count of entries each at least `entry_bytes` long, refused when the
  // bytes left cannot hold that many.
  std::uint32_t Count(std::size_t entry_bytes) {
    const std::uint32_t count = U32();
    if (ok_ && Left() / entry_bytes < count) ok_ = false;
    return ok_ ? count : 0;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace published_window_codec

std::vector<std::uint8_t> EncodePublishedWindow(const PublishedWindow& window) {
  published_window_codec::Writer out;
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
  out.U8(window.has_picture ? 1 : 0);
  return out.Take();
}

std::optional<PublishedWindow> DecodePublishedWindow(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kEntryBytes = 4 + 8;  // an empty text and a value
  published_window_codec::Reader in(bytes);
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
  const std::uint8_t has_picture = in.U8();
  if (!in.AtEnd() || has_picture > 1) return std::nullopt;
  window.has_picture = has_picture == 1;
  return window;
}

}  // namespace torven::platform::ui
