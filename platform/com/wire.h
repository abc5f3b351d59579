// The wire format of calls to local servers, over a Unix stream socket.
//
// Every message is a frame: a 32-bit little-endian byte count, then that
// many bytes (at most kMaxFrameSize; a larger count ends the connection).
// A server bounds its reads in time (ReadLimits), so a peer that stops
// mid-frame does not hold its connection.
// A request starts with one byte of kind:
//   kCreate: CLSID (16 bytes), IID (16 bytes). The connection then carries
//            that new object; closing the connection releases it.
//   kCall:   IID (16 bytes), method number (u32), then the method's
//            arguments as its interface's marshaller writes them.
// A reply is the HRESULT (i32), then the method's out values.
// GUIDs travel in their structure's order with little-endian fields.
// Texts ([in] BSTR*) are a tag byte (0 null pointer, 1 null BSTR, 2 text),
// then for a text its UTF-16LE byte count (u32, even) and the bytes.
// Buffers wipe themselves: passwords cross in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/export.h"
#include "platform/secure_bytes.h"
#include "platform/wait.h"

namespace torven::com::wire {

inline constexpr std::size_t kMaxFrameSize = 64 * 1024;

enum class RequestKind : std::uint8_t { kCreate = 1, kCall = 2 };

// An [in] BSTR* as it crossed.
enum class TextTag : std::uint8_t { kNullPointer = 0, kNullString = 1, kText = 2 };

class TORVEN_PLATFORM_API Writer {
 public:
  Writer& U8(std::uint8_t value);
  Writer& U16(std::uint16_t value);
  Writer& U32(std::uint32_t value);
  Writer& Guid(const GUID& value);
  // An [in] BSTR*: null pointer, null BSTR or its text.
  Writer& TextPointer(const BSTR* text);
  Writer& Bytes(std::span<const std::uint8_t> bytes);
  const platform::SecureBytes& bytes() const { return bytes_; }

 private:
  platform::SecureBytes bytes_;
};

// Reads a frame's bytes; every read fails (false) past the end, and so
// does every read after a failure.
class TORVEN_PLATFORM_API Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool U8(std::uint8_t* value);
  bool U16(std::uint16_t* value);
  bool U32(std::uint32_t* value);
  bool Guid(GUID* value);
  // An [in] BSTR* as sent: `tag` and, for a text, a new BSTR the caller
  // owns. False for an unknown tag, an odd byte count or a count running
  // past the frame.
  bool TextPointer(TextTag* tag, Bstr* text);
  bool AtEnd() const { return ok_ && bytes_.empty(); }

 private:
  bool Take(std::size_t count, const std::uint8_t** at);
  std::span<const std::uint8_t> bytes_;
  bool ok_ = true;
};

// A decoded creation request.
struct CreateRequest {
  CLSID clsid;
  IID iid;
};

// The head of a decoded call request; `arguments` reads what follows.
struct CallHeader {
  IID iid;
  std::uint32_t method = 0;
};

// The request's kind, or nullopt for an empty frame or an unknown kind.
TORVEN_PLATFORM_API std::optional<RequestKind> DecodeKind(Reader& reader);
// The rest of a kCreate request (nothing may follow).
TORVEN_PLATFORM_API std::optional<CreateRequest> DecodeCreate(Reader& reader);
// The head of a kCall request.
TORVEN_PLATFORM_API std::optional<CallHeader> DecodeCallHeader(Reader& reader);

// How long a frame read may wait, in ms on the injectable clock
// (platform::kInfinite: as long as it takes): for the frame's first byte,
// then from that byte to its last.
struct ReadLimits {
  std::uint32_t to_start_ms = platform::kInfinite;
  std::uint32_t to_finish_ms = platform::kInfinite;
};

// Frames over a socket. WriteFrame: false when the peer is gone.
// ReadFrame: the frame, or nullopt when the peer closed or stopped
// mid-frame, a limit passed, or the peer sent a count over the bound (then
// *too_large is set, and nothing more of the frame was read).
TORVEN_PLATFORM_API bool WriteFrame(int fd, std::span<const std::uint8_t> payload);
TORVEN_PLATFORM_API std::optional<platform::SecureBytes> ReadFrame(int fd, bool* too_large = nullptr,
                                                                   ReadLimits limits = {});

}  // namespace torven::com::wire
