#include "platform/ui/desktop_wire.h"

#include <limits>

namespace torven::platform::ui {
namespace {

// Body bytes before the text: kind ... has_text, text byte count.
constexpr std::size_t kHeadBytes = 1 + 8 + 4 + 4 + 8 + 4 + 8 + 8 + 8 + 4 + 1 + 4;
// Body bytes between the text and the pixels: width, height, pixel count.
constexpr std::size_t kPictureHeadBytes = 4 + 4 + 4;

// Little-endian values, each as wide as its type.
class Writer {
 public:
  explicit Writer(std::size_t size) { bytes_.reserve(size); }
  template <class T>
  void Put(T value) {
    const auto wide = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<std::uint8_t>(wide >> (8 * i)));
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads values off the front of a frame; every read fails (false) past the
// end, and so does every read after a failure.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  bool Get(T* value) {
    if (!ok_ || bytes_.size() < sizeof(T)) return ok_ = false;
    std::uint64_t wide = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) wide |= std::uint64_t{bytes_[i]} << (8 * i);
    *value = static_cast<T>(wide);
    bytes_ = bytes_.subspan(sizeof(T));
    return true;
  }
  std::size_t left() const { return ok_ ? bytes_.size() : 0; }
  bool AtEnd() const { return ok_ && bytes_.empty(); }

 private:
  std::span<const std::uint8_t> bytes_;
  bool ok_ = true;
};

bool KnownKind(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(FrameKind::kPost) && kind <= static_cast<std::uint8_t>(FrameKind::kPicture);
}

bool ReadText(Reader& reader, bool has_text, std::u16string* text) {
  std::uint32_t size = 0;
  if (!reader.Get(&size) || size % 2 != 0 || size > reader.left() || (!has_text && size != 0)) return false;
  text->resize(size / 2);
  for (char16_t& unit : *text) {
    std::uint16_t value = 0;
    if (!reader.Get(&value)) return false;
    unit = static_cast<char16_t>(value);
  }
  return true;
}

bool ReadPicture(Reader& reader, Frame* frame) {
  std::uint32_t width = 0, height = 0, count = 0;
  if (!reader.Get(&width) || !reader.Get(&height) || !reader.Get(&count)) return false;
  constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  if (width > kMaxSide || height > kMaxSide) return false;  // negative as i32
  // Both sides fit 31 bits, so their product cannot overflow 64.
  if (std::uint64_t{width} * height != count || count > reader.left() / 4) return false;
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  frame->pixels.resize(count);
  for (std::uint32_t& pixel : frame->pixels) {
    if (!reader.Get(&pixel)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeFrame(const Frame& frame) {
  const std::size_t body = kHeadBytes + frame.text.size() * 2 + kPictureHeadBytes + frame.pixels.size() * 4;
  Writer writer(kFramePrefixBytes + body);
  writer.Put(static_cast<std::uint32_t>(body));
  writer.Put(static_cast<std::uint8_t>(frame.kind));
  writer.Put<std::uint64_t>(frame.id);
  writer.Put<std::uint32_t>(frame.sender_thread);
  writer.Put<std::uint32_t>(frame.flags);
  writer.Put<std::uint64_t>(frame.window);
  writer.Put<std::uint32_t>(frame.message);
  writer.Put<std::uint64_t>(frame.wparam);
  writer.Put(static_cast<std::uint64_t>(frame.lparam));
  writer.Put(static_cast<std::uint64_t>(frame.result));
  writer.Put<std::uint32_t>(frame.error);
  writer.Put<std::uint8_t>(frame.has_text ? 1 : 0);
  writer.Put(static_cast<std::uint32_t>(frame.text.size() * 2));
  for (const char16_t unit : frame.text) writer.Put<std::uint16_t>(unit);
  writer.Put(static_cast<std::uint32_t>(frame.width));
  writer.Put(static_cast<std::uint32_t>(frame.height));
  writer.Put(static_cast<std::uint32_t>(frame.pixels.size()));
  for (const std::uint32_t pixel : frame.pixels) writer.Put<std::uint32_t>(pixel);
  return writer.Take();
}

Result<std::size_t> FrameBytesFromPrefix(std::span<const std::uint8_t, kFramePrefixBytes> prefix) {
  Reader reader(prefix);
  std::uint32_t body = 0;
  (void)reader.Get(&body);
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
  if (!reader.Get(&kind) || !KnownKind(kind) || !reader.Get(&frame.id) || !reader.Get(&frame.sender_thread) ||
      !reader.Get(&frame.flags) || (frame.flags & ~kSendFlags) != 0 || !reader.Get(&window) ||
      !reader.Get(&frame.message) || !reader.Get(&wparam) || !reader.Get(&lparam) || !reader.Get(&result) ||
      !reader.Get(&frame.error) || !reader.Get(&has_text) || has_text > 1) {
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
