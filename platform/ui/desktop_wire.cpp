#include "platform/ui/desktop_wire.h"

#include <limits>

namespace torven::platform::ui {
namespace {

// Body bytes before the text: kind ... has_text, text byte count.
constexpr std::size_t kHeadBytes = 1 + 8 + 4 + 4 + 8 + 4 + 8 + 8 + 8 + 4 + 1 + 4;
// Body bytes between the text and the pixels: width, height, pixel count.
constexpr std::size_t kPictureHeadBytes = 4 + 4 + 4;

class Writer {
 public:
  explicit Writer(std::size_t size) { bytes_.reserve(size); }
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) { Little(value, 2); }
  void U32(std::uint32_t value) { Little(value, 4); }
  void U64(std::uint64_t value) { Little(value, 8); }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void Little(std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

// Reads values off the front of a frame; every read fails (false) past the
// end, and so does every read after a failure.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool U8(std::uint8_t* value) {
    std::uint64_t wide = 0;
    return Little(1, &wide) && (*value = static_cast<std::uint8_t>(wide), true);
  }
  bool U16(std::uint16_t* value) {
    std::uint64_t wide = 0;
    return Little(2, &wide) && (*value = static_cast<std::uint16_t>(wide), true);
  }
  bool U32(std::uint32_t* value) {
    std::uint64_t wide = 0;
    return Little(4, &wide) && (*value = static_cast<std::uint32_t>(wide), true);
  }
  bool U64(std::uint64_t* value) { return Little(8, value); }
  std::size_t left() const { return ok_ ? bytes_.size() : 0; }
  bool AtEnd() const { return ok_ && bytes_.empty(); }

 private:
  bool Little(std::size_t count, std::uint64_t* value) {
    if (!ok_ || bytes_.size() < count) return ok_ = false;
    *value = 0;
    for (std::size_t i = 0; i < count; ++i) *value |= std::uint64_t{bytes_[i]} << (8 * i);
    bytes_ = bytes_.subspan(count);
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  bool ok_ = true;
};

bool KnownKind(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(FrameKind::kPost) && kind <= static_cast<std::uint8_t>(FrameKind::kPicture);
}

bool ReadText(Reader& reader, bool has_text, std::u16string* text) {
  std::uint32_t size = 0;
  if (!reader.U32(&size) || size % 2 != 0 || size > reader.left() || (!has_text && size != 0)) return false;
  text->resize(size / 2);
  for (char16_t& unit : *text) {
    std::uint16_t value = 0;
    if (!reader.U16(&value)) return false;
    unit = static_cast<char16_t>(value);
  }
  return true;
}

bool ReadPicture(Reader& reader, Frame* frame) {
  std::uint32_t width = 0, height = 0, count = 0;
  if (!reader.U32(&width) || !reader.U32(&height) || !reader.U32(&count)) return false;
  constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  if (width > kMaxSide || height > kMaxSide) return false;  // negative as i32
  // Both sides fit 31 bits, so their product cannot overflow 64.
  if (std::uint64_t{width} * height != count || count > reader.left() / 4) return false;
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  frame->pixels.resize(count);
  for (std::uint32_t& pixel : frame->pixels) {
    if (!reader.U32(&pixel)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeFrame(const Frame& frame) {
  const std::size_t body = kHeadBytes + frame.text.size() * 2 + kPictureHeadBytes + frame.pixels.size() * 4;
  Writer writer(kFramePrefixBytes + body);
  writer.U32(static_cast<std::uint32_t>(body));
  writer.U8(static_cast<std::uint8_t>(frame.kind));
  writer.U64(frame.id);
  writer.U32(frame.sender_thread);
  writer.U32(frame.flags);
  writer.U64(frame.window);
  writer.U32(frame.message);
  writer.U64(frame.wparam);
  writer.U64(static_cast<std::uint64_t>(frame.lparam));
  writer.U64(static_cast<std::uint64_t>(frame.result));
  writer.U32(frame.error);
  writer.U8(frame.has_text ? 1 : 0);
  writer.U32(static_cast<std::uint32_t>(frame.text.size() * 2));
  for (const char16_t unit : frame.text) writer.U16(unit);
  writer.U32(static_cast<std::uint32_t>(frame.width));
  writer.U32(static_cast<std::uint32_t>(frame.height));
  writer.U32(static_cast<std::uint32_t>(frame.pixels.size()));
  for (const std::uint32_t pixel : frame.pixels) writer.U32(pixel);
  return writer.Take();
}

Result<std::size_t> FrameBytesFromPrefix(std::span<const std::uint8_t, kFramePrefixBytes> prefix) {
  Reader reader(prefix);
  std::uint32_t body = 0;
  (void)reader.U32(&body);
  if (body > kMaxFrameBytes - kFramePrefixBytes) return Result<std::size_t>::Error(kErrorInvalidData);
  return kFramePrefixBytes + body;
}

Result<Frame> DecodeFrame(std::span<const std::uint8_t> bytes) {
  const auto refused = Result<Frame>::Error(kErrorInvalidData);
  if (bytes.size() < kFramePrefixBytes) return refused;
  const auto size = FrameBytesFromPrefix(bytes.first<kFramePrefixBytes>());
  if (!size || *size != bytes.size()) return refused;

  Reader reader(bytes.subspan(kFramePrefixBytes));
  Frame frame;
  std::uint8_t kind = 0, has_text = 0;
  std::uint64_t window = 0, wparam = 0, lparam = 0, result = 0;
  if (!reader.U8(&kind) || !KnownKind(kind) || !reader.U64(&frame.id) || !reader.U32(&frame.sender_thread) ||
      !reader.U32(&frame.flags) || (frame.flags & ~kSendFlags) != 0 || !reader.U64(&window) ||
      !reader.U32(&frame.message) || !reader.U64(&wparam) || !reader.U64(&lparam) || !reader.U64(&result) ||
      !reader.U32(&frame.error) || !reader.U8(&has_text) || has_text > 1) {
    return refused;
  }
  frame.kind = static_cast<FrameKind>(kind);
  frame.window = static_cast<WindowHandle>(window);
  frame.wparam = static_cast<WParam>(wparam);
  frame.lparam = static_cast<LParam>(lparam);
  frame.result = static_cast<LResult>(result);
  frame.has_text = has_text == 1;
  if (!ReadText(reader, frame.has_text, &frame.text) || !ReadPicture(reader, &frame) || !reader.AtEnd()) {
    return refused;
  }
  return frame;
}

}  // namespace torven::platform::ui
