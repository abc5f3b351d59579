// The session host's wire: what the host, the client PC and the processes
// of the session send each other over their Unix sockets (SOCK_SEQPACKET,
// so one record is one packet). A record is a 16-byte header of four
// little-endian uint32 fields (kind, flags, total length, channel) and a
// body whose length the kind bounds; the length of the packet is the
// record's length, and a record that breaks a bound is not decoded.
//
//   kChannels  client -> host  the client's static channels: body = names
//              separated by NUL (at most 30, 1 to 7 printable characters)
//   kChunk     either way      one piece of a message: flags (first, last),
//              total length of the message, channel index (client side)
//   kDisconnect host -> process the client went away
//   kOpen      process -> host  body = channel name; answered by kOpenResult
//   kOpenResult host -> process, client  flags = 0 or the Win32 error; a
//              client is greeted with one when it connects and answered with
//              one for its channel list
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/export.h"

namespace torven::platform::remote_desktop {

enum class RecordKind : std::uint32_t {
  kChannels = 1,
  kChunk = 2,
  kDisconnect = 3,
  kOpen = 4,
  kOpenResult = 5,
};

inline constexpr std::uint32_t kChunkFirst = 1;
inline constexpr std::uint32_t kChunkLast = 2;

inline constexpr std::size_t kRecordHeaderSize = 16;
inline constexpr std::size_t kChunkBytes = 1600;
inline constexpr std::size_t kMaxChannels = 30;
inline constexpr std::size_t kMaxChannelNameLength = 7;
inline constexpr std::size_t kMaxRecordSize = kRecordHeaderSize + kChunkBytes;
// A message's total length may not pass this (the relay's own cap).
inline constexpr std::size_t kMaxMessageBytes = 64u << 20;

struct Record {
  RecordKind kind = RecordKind::kChunk;
  std::uint32_t flags = 0;
  std::uint32_t total_length = 0;
  std::uint32_t channel = 0;
  std::vector<std::uint8_t> body;
};

TORVEN_PLATFORM_API std::vector<std::uint8_t> EncodeRecord(const Record& record);

// The record in `packet`, or nothing when it breaks the wire's bounds.
TORVEN_PLATFORM_API std::optional<Record> DecodeRecord(std::span<const std::uint8_t> packet);

// A channel name as the wire allows it: 1 to 7 printable ASCII characters.
TORVEN_PLATFORM_API bool IsChannelName(std::string_view name);

// The names of a kChannels body; nothing when there are too many or one is
// not a channel name.
TORVEN_PLATFORM_API std::optional<std::vector<std::string>> DecodeChannelList(std::span<const std::uint8_t> body);
TORVEN_PLATFORM_API std::vector<std::uint8_t> EncodeChannelList(const std::vector<std::string>& names);

// `message` as kChunk records of at most kChunkBytes each (one empty chunk
// for an empty message).
TORVEN_PLATFORM_API std::vector<Record> SplitIntoChunks(std::span<const std::uint8_t> message, std::uint32_t channel);

// Collects the chunks of one message; the next first chunk starts over.
class TORVEN_PLATFORM_API ChunkCollector {
 public:
  enum class Step { kMore, kComplete, kBroken };
  // Adds one chunk: kComplete when `message()` now holds a whole message,
  // kBroken when the chunk does not continue the message (it is dropped).
  Step Add(const Record& chunk);
  std::vector<std::uint8_t>& message() { return collected_; }

 private:
  std::vector<std::uint8_t> collected_;
  std::uint32_t expected_ = 0;
  bool collecting_ = false;
};

// One packet of a connected SOCK_SEQPACKET socket: sends are whole or fail.
TORVEN_PLATFORM_API bool SendRecord(int fd, const Record& record, bool wait);
enum class ReceiveStatus { kRecord, kNothing, kClosed, kBadRecord };
TORVEN_PLATFORM_API ReceiveStatus ReceiveRecord(int fd, bool wait, Record& record);

}  // namespace torven::platform::remote_desktop
