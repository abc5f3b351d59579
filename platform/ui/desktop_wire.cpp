/*
 * Turns a frame into the bytes that cross the desktop link and back. Encoding computes the body
 * size first, then writes the prefix and the fields in one fixed order; decoding reads them in
 * that same order, so the two must change together. Decoding checks the prefix against the bytes
 * given, then passes one reader through the fixed fields, the text and the picture, and refuses
 * the frame at the first broken rule.
 */
#include "platform/ui/desktop_wire.h"

#include <limits>

#include "platform/ui/little_endian.h"

namespace torven::platform::ui {
namespace {

// Body bytes before the text: kind ... has_text, text byte count.
constexpr std::size_t kHeadBytes = 1 + 8 + 4 + 4 + 8 + 4 + 8 + 8 + 8 + 4 + 1 + 4;
// Body bytes between the text and the pixels: width, height, pixel count.
constexpr std::size_t kPictureHeadBytes = 4 + 4 + 4;

// Works as a range check because the kinds run without gaps from 1 to 5: 0 and 6 are refused. A
// kind added at the end must move the upper bound.
bool KnownKind(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(FrameKind::kPost) && kind <= static_cast<std::uint8_t>(FrameKind::kPicture);
}

bool ReadText(LittleEndianReader& reader, bool has_text, std::u16string* text) {
  const std::uint32_t size = reader.U32();
  // The size counts bytes, so three UTF-16 units give 6 and an odd size is refused. Zero with
  // has_text set is a valid empty text.
  if (!reader.ok() || size % 2 != 0 || (!has_text && size != 0)) return false;
  *text = reader.Units(size / 2);
  return reader.ok();
}

bool ReadPicture(LittleEndianReader& reader, Frame* frame) {
  const std::uint32_t width = reader.U32();
  const std::uint32_t height = reader.U32();
  const std::uint32_t count = reader.U32();
  if (!reader.ok()) return false;
  constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  if (width > kMaxSide || height > kMaxSide) return false;  // negative as i32
  // Both sides fit 31 bits, so their product cannot overflow 64.
  if (std::uint64_t{width} * height != count || count > reader.Left() / 4) return false;
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  // The count was held against the bytes left before this allocation, so a tiny frame cannot claim
  // a huge picture: 3 by 2 needs count 6 and at least 24 bytes left.
  frame->pixels.resize(count);
  for (std::uint32_t& pixel : frame->pixels) pixel = reader.U32();
  return reader.ok();
}

}  // namespace

std::vector<std::uint8_t> EncodeFrame(const Frame& frame) {
  // With no text or pixels this is 62 + 12 = 74, a frame of 78 bytes with its prefix.
  const std::size_t body = kHeadBytes + frame.text.size() * 2 + kPictureHeadBytes + frame.pixels.size() * 4;
  LittleEndianWriter writer(kFramePrefixBytes + body);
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
  writer.Units(frame.text);
  writer.I32(frame.width);
  writer.I32(frame.height);
  writer.U32(static_cast<std::uint32_t>(frame.pixels.size()));
  for (const std::uint32_t pixel : frame.pixels) writer.U32(pixel);
  return writer.Take();
}

Result<std::size_t> FrameBytesFromPrefix(std::span<const std::uint8_t, kFramePrefixBytes> prefix) {
  const std::uint32_t body = LittleEndianReader(prefix).U32();
  // Leaves room for the prefix: the largest body is 16777216 - 4 = 16777212 bytes.
  if (body > kMaxFrameBytes - kFramePrefixBytes) return Result<std::size_t>::Error(kErrorInvalidData);
  return kFramePrefixBytes + body;
}

Result<Frame> DecodeFrame(std::span<const std::uint8_t> bytes) {
  const auto refused = Result<Frame>::Error(kErrorInvalidData);
  if (bytes.size() < kFramePrefixBytes) return refused;
  const auto size = FrameBytesFromPrefix(bytes.first<kFramePrefixBytes>());
  if (!size || *size != bytes.size()) return refused;

  LittleEndianReader reader(bytes.subspan(kFramePrefixBytes));
  Frame frame;
  const std::uint8_t kind = reader.U8();
  frame.id = reader.U64();
  frame.sender_thread = reader.U32();
  frame.flags = reader.U32();
  const std::uint64_t window = reader.U64();
  frame.message = reader.U32();
  const std::uint64_t wparam = reader.U64();
  const std::uint64_t lparam = reader.U64();
  const std::uint64_t result = reader.U64();
  frame.error = reader.U32();
  const std::uint8_t has_text = reader.U8();
  // Flags outside kSendFlags are refused for every kind, not only kSend.
  if (!reader.ok() || !KnownKind(kind) || (frame.flags & ~kSendFlags) != 0 || has_text > 1) return refused;
  frame.kind = static_cast<FrameKind>(kind);
  frame.window = static_cast<WindowHandle>(window);
  frame.wparam = static_cast<WParam>(wparam);
  frame.lparam = static_cast<LParam>(lparam);
  frame.result = static_cast<LResult>(result);
  frame.has_text = has_text == 1;
  // Text comes before picture since both advance the same reader; AtEnd then refuses leftover
  // bytes.
  if (!ReadText(reader, frame.has_text, &frame.text) || !ReadPicture(reader, &frame) || !reader.AtEnd()) {
    return refused;
  }
  return frame;
}

}  // namespace torven::platform::ui
