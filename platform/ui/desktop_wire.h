// The frames processes of one desktop send each other over the desktop link
// (desktop_link.h): posted and sent messages, their answers, and pictures.
//
// Every frame has one layout, all values little-endian:
//   u32 body byte count (what follows it; the whole frame is at most
//       kMaxFrameBytes)
//   u8  kind (FrameKind, 1..5)
//   u64 id              u32 sender_thread   u32 flags (kSendFlags bits only)
//   u64 window          u32 message         u64 wparam
//   i64 lparam          i64 result          u32 error
//   u8  has_text (0 or 1)
//   u32 text byte count (even; 0 when has_text is 0), then the UTF-16LE text
//   i32 width  i32 height  (neither negative)
//   u32 pixel count (width * height), then the pixels, u32 each
// and nothing after the pixels. A decoder refuses any frame that breaks one
// of these rules, so a peer's bytes never reach a window half-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

enum class FrameKind : std::uint8_t { kPost = 1, kSend = 2, kAnswer = 3, kPictureRequest = 4, kPicture = 5 };

// kSend's flags.
inline constexpr std::uint32_t kSendNotify = 0x1;       // no answer wanted
inline constexpr std::uint32_t kSendAbortIfHung = 0x2;  // answer 1460 at once if the owner is hung
inline constexpr std::uint32_t kSendFlags = kSendNotify | kSendAbortIfHung;

struct Frame {
  FrameKind kind = FrameKind::kPost;
  std::uint64_t id = 0;  // a send's / picture request's id; the answer carries it back
  std::uint32_t sender_thread = 0;
  std::uint32_t flags = 0;  // kSend: kSendFlags
  WindowHandle window = 0;
  std::uint32_t message = 0;
  WParam wparam = 0;
  LParam lparam = 0;    // pointer messages: 0 on the wire
  LResult result = 0;   // kAnswer
  std::uint32_t error = 0;  // kAnswer: 0, or why it failed (1400 no window, 1460 timed out/hung)
  bool has_text = false;
  std::u16string text;  // WM_SETTEXT's text; WM_GETTEXT's answer
  // kPicture: width, height and 32-bit pixels, row by row.
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  bool operator==(const Frame&) const = default;
};

inline constexpr std::size_t kMaxFrameBytes = 16 << 20;
// The body byte count in front of every frame.
inline constexpr std::size_t kFramePrefixBytes = 4;

// The whole frame, prefix included. A frame larger than kMaxFrameBytes (a
// text or picture too big to cross) is encoded all the same; the link
// refuses to send it.
TORVEN_PLATFORM_API std::vector<std::uint8_t> EncodeFrame(const Frame& frame);

// `bytes` is one whole frame, prefix included. kErrorInvalidData (13) for
// anything that breaks the layout's rules.
TORVEN_PLATFORM_API Result<Frame> DecodeFrame(std::span<const std::uint8_t> bytes);

// The whole frame's size as its prefix gives it; kErrorInvalidData when
// that is over kMaxFrameBytes.
TORVEN_PLATFORM_API Result<std::size_t> FrameBytesFromPrefix(std::span<const std::uint8_t, kFramePrefixBytes> prefix);

}  // namespace torven::platform::ui
