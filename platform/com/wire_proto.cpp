/*
 * Turns values into little-endian bytes and back, and moves length-prefixed frames over a socket.
 * Writer appends each value to one growing buffer, whose bytes go out as a frame's payload through
 * WriteFrame. On the other side ReadFrame returns a payload, a Reader walks it, and the Decode
 * functions take the request apart in order: the kind first, then the rest for that kind. The
 * Reader's position and failure flag are shared by these steps, so calling them out of order
 * misreads the frame.
 */
#include "platform/com/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/kernel/deadline.h"

namespace torven::com::wire {

Writer& Writer::U8(std::uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

// Low byte first: 0x1234 goes out as 34 12. U32 and Guid build on this, so the byte order is
// settled here.
Writer& Writer::U16(std::uint16_t value) { return U8(value & 0xFF).U8(static_cast<std::uint8_t>(value >> 8)); }

Writer& Writer::U32(std::uint32_t value) {
  return U16(static_cast<std::uint16_t>(value & 0xFFFF)).U16(static_cast<std::uint16_t>(value >> 16));
}

Writer& Writer::Guid(const GUID& value) {
  U32(value.data1).U16(value.data2).U16(value.data3);
  for (std::uint8_t byte : value.data4) U8(byte);
  return *this;
}

Writer& Writer::TextPointer(const BSTR* text) {
  if (text == nullptr) return U8(static_cast<std::uint8_t>(TextTag::kNullPointer));
  if (*text == nullptr) return U8(static_cast<std::uint8_t>(TextTag::kNullString));
  const std::u16string_view view = BstrView(*text);
  // The count is in bytes, two per UTF-16 unit: "AB" becomes 02, 04 00 00 00, 41 00 42 00.
  U8(static_cast<std::uint8_t>(TextTag::kText)).U32(static_cast<std::uint32_t>(view.size() * 2));
  for (char16_t unit : view) U16(unit);
  return *this;
}

Writer& Writer::Bytes(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

bool Reader::Take(std::size_t count, const std::uint8_t** at) {
  // A short read consumes nothing but clears ok_, so later reads fail even if they would fit in
  // what is left.
  if (!ok_ || bytes_.size() < count) return ok_ = false;
  *at = bytes_.data();
  bytes_ = bytes_.subspan(count);
  return true;
}

bool Reader::U8(std::uint8_t* value) {
  const std::uint8_t* at = nullptr;
  if (!Take(1, &at)) return false;
  *value = at[0];
  return true;
}

bool Reader::U16(std::uint16_t* value) {
  const std::uint8_t* at = nullptr;
  if (!Take(2, &at)) return false;
  *value = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
  return true;
}

bool Reader::U32(std::uint32_t* value) {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  if (!U16(&low) || !U16(&high)) return false;
  *value = low | (static_cast<std::uint32_t>(high) << 16);
  return true;
}

bool Reader::Guid(GUID* value) {
  if (!U32(&value->data1) || !U16(&value->data2) || !U16(&value->data3)) return false;
  for (std::uint8_t& byte : value->data4) {
    if (!U8(&byte)) return false;
  }
  return true;
}

bool Reader::TextPointer(TextTag* tag, Bstr* text) {
  std::uint8_t raw = 0;
  // An unknown tag was read successfully, so ok_ has to be cleared here by hand.
  if (!U8(&raw) || raw > static_cast<std::uint8_t>(TextTag::kText)) return ok_ = false;
  *tag = static_cast<TextTag>(raw);
  // Both null forms leave *text untouched; the caller must look at *tag to tell them apart.
  if (*tag != TextTag::kText) return true;
  std::uint32_t byte_count = 0;
  const std::uint8_t* at = nullptr;
  // Take checks the count against the bytes left before anything is allocated, so a huge count
  // costs no memory.
  if (!U32(&byte_count) || byte_count % 2 != 0 || !Take(byte_count, &at)) return ok_ = false;
  platform::SecureU16String units(byte_count / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
  }
  *text = Bstr(std::u16string_view(units.data(), units.size()));
  return text->get() != nullptr || (ok_ = false);
}

std::optional<RequestKind> DecodeKind(Reader& reader) {
  std::uint8_t kind = 0;
  if (!reader.U8(&kind)) return std::nullopt;
  if (kind != static_cast<std::uint8_t>(RequestKind::kCreate) && kind != static_cast<std::uint8_t>(RequestKind::kCall)) {
    return std::nullopt;
  }
  return static_cast<RequestKind>(kind);
}

std::optional<CreateRequest> DecodeCreate(Reader& reader) {
  CreateRequest request{};
  // Trailing bytes make the whole request invalid.
  if (!reader.Guid(&request.clsid) || !reader.Guid(&request.iid) || !reader.AtEnd()) return std::nullopt;
  return request;
}

std::optional<CallHeader> DecodeCallHeader(Reader& reader) {
  CallHeader header{};
  // No AtEnd check here: the reader is left at the first argument byte.
  if (!reader.Guid(&header.iid) || !reader.U32(&header.method)) return std::nullopt;
  return header;
}

namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE, which would by
    // default end the process.
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool ReadAll(int fd, std::uint8_t* data, std::size_t size, const platform::kernel::Deadline& deadline) {
  while (size > 0) {
    // Waiting before each recv applies the one deadline to the whole loop, so a peer trickling
    // bytes cannot extend it.
    if (!platform::kernel::AwaitDescriptor(fd, POLLIN, deadline)) return false;
    const ssize_t got = ::recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool WriteFrame(int fd, std::span<const std::uint8_t> payload) {
  // Refused before any byte is sent, so the stream stays in step.
  if (payload.size() > kMaxFrameSize) return false;
  const auto size = static_cast<std::uint32_t>(payload.size());
  const std::uint8_t head[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  return WriteAll(fd, head, sizeof head) && WriteAll(fd, payload.data(), payload.size());
}

std::optional<platform::SecureBytes> ReadFrame(int fd, bool* too_large, ReadLimits limits) {
  if (too_large != nullptr) *too_large = false;
  const platform::kernel::Deadline start(limits.to_start_ms);
  if (!platform::kernel::AwaitDescriptor(fd, POLLIN, start)) return std::nullopt;
  // Started only once data is ready, and shared by head and payload.
  const platform::kernel::Deadline finish(limits.to_finish_ms);
  std::uint8_t head[4] = {};
  if (!ReadAll(fd, head, sizeof head, finish)) return std::nullopt;
  // The top byte is widened first because shifting it as an int could reach the sign bit. 00 00 01
  // 00 gives 65536, still accepted; 01 00 01 00 gives 65537, refused.
  const std::uint32_t size = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
  if (size > kMaxFrameSize) {
    if (too_large != nullptr) *too_large = true;
    return std::nullopt;
  }
  platform::SecureBytes payload(size);
  if (!ReadAll(fd, payload.data(), payload.size(), finish)) return std::nullopt;
  return payload;
}

}  // namespace torven::com::wire
