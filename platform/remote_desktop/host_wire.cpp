/*
 * Turns records into packets and back, and cuts messages into chunks that a collector joins again.
 * Outgoing messages go through SplitIntoChunks and then SendRecord; incoming packets go through
 * ReceiveRecord, which decodes them, and then ChunkCollector. Bounds are enforced on decoding, not
 * on encoding, so a sender that exceeds them is refused by the receiver.
 */
#include "platform/remote_desktop/host_wire.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace torven::platform::remote_desktop {
namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Builds the value byte by byte, so neither alignment nor the machine's byte order matters: 40 06
// 00 00 in hex reads as 0x640, or 1600.
std::uint32_t GetU32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The largest body for each kind. A channel list may take 30 * (7 + 1) = 240 bytes, the extra one
// being each name's NUL.
std::size_t BodyLimit(RecordKind kind) {
  switch (kind) {
    case RecordKind::kChannels:
      return kMaxChannels * (kMaxChannelNameLength + 1);
    case RecordKind::kChunk:
      return kChunkBytes;
    case RecordKind::kOpen:
      return kMaxChannelNameLength;
    case RecordKind::kDisconnect:
    case RecordKind::kOpenResult:
      return 0;
  }
  return 0;
}

// Has to follow the RecordKind values; a kind added there is refused until this range includes it.
bool IsKnownKind(std::uint32_t kind) { return kind >= 1 && kind <= 5; }

}  // namespace

std::vector<std::uint8_t> EncodeRecord(const Record& record) {
  std::vector<std::uint8_t> out;
  out.reserve(kRecordHeaderSize + record.body.size());
  PutU32(out, static_cast<std::uint32_t>(record.kind));
  PutU32(out, record.flags);
  PutU32(out, record.total_length);
  PutU32(out, record.channel);
  out.insert(out.end(), record.body.begin(), record.body.end());
  return out;
}

std::optional<Record> DecodeRecord(std::span<const std::uint8_t> packet) {
  // The size test comes first because GetU32 reads without a check, and the kind is tested before
  // it is cast to the enum.
  if (packet.size() < kRecordHeaderSize || !IsKnownKind(GetU32(packet.data()))) return std::nullopt;
  Record record;
  record.kind = static_cast<RecordKind>(GetU32(packet.data()));
  record.flags = GetU32(packet.data() + 4);
  record.total_length = GetU32(packet.data() + 8);
  record.channel = GetU32(packet.data() + 12);
  const auto body = packet.subspan(kRecordHeaderSize);
  if (body.size() > BodyLimit(record.kind)) return std::nullopt;
  if (record.kind == RecordKind::kChunk &&
      (record.total_length > kMaxMessageBytes || body.size() > record.total_length)) {
    return std::nullopt;
  }
  record.body.assign(body.begin(), body.end());
  return record;
}

bool IsChannelName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxChannelNameLength &&
         std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Every name must end in NUL, the last one too, so "ab", NUL, "cd" is refused as a whole. Two NULs
// in a row make an empty name and are refused as well. An empty body gives an empty list.
std::optional<std::vector<std::string>> DecodeChannelList(std::span<const std::uint8_t> body) {
  std::vector<std::string> names;
  std::string current;
  for (const std::uint8_t byte : body) {
    if (byte != 0) {
      current.push_back(static_cast<char>(byte));
      continue;
    }
    if (!IsChannelName(current) || names.size() == kMaxChannels) return std::nullopt;
    names.push_back(std::move(current));
    current.clear();
  }
  if (!current.empty()) return std::nullopt;
  return names;
}

std::vector<std::uint8_t> EncodeChannelList(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> body;
  for (const std::string& name : names) {
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
  }
  return body;
}

// A 4000-byte message becomes bodies of 1600, 1600 and 800 bytes with flags 1, 0 and 2; one of
// 1600 bytes or fewer becomes a single chunk with flags 3. Each chunk repeats the total length.
std::vector<Record> SplitIntoChunks(std::span<const std::uint8_t> message, std::uint32_t channel) {
  std::vector<Record> chunks;
  std::size_t at = 0;
  do {
    const std::size_t size = std::min(kChunkBytes, message.size() - at);
    Record chunk;
    chunk.kind = RecordKind::kChunk;
    chunk.flags = (at == 0 ? kChunkFirst : 0) | (at + size == message.size() ? kChunkLast : 0);
    chunk.total_length = static_cast<std::uint32_t>(message.size());
    chunk.channel = channel;
    chunk.body.assign(message.begin() + static_cast<std::ptrdiff_t>(at),
                      message.begin() + static_cast<std::ptrdiff_t>(at + size));
    chunks.push_back(std::move(chunk));
    at += size;
  } while (at < message.size());
  return chunks;
}

ChunkCollector::Step ChunkCollector::Add(const Record& chunk) {
  if ((chunk.flags & kChunkFirst) != 0) {
    collected_.clear();
    expected_ = chunk.total_length;
    collecting_ = true;
  }
  // While collecting, collected_ never exceeds expected_, so the subtraction cannot wrap. After a
  // break, further chunks are refused until a first chunk arrives.
  if (!collecting_ || chunk.total_length != expected_ || chunk.body.size() > expected_ - collected_.size()) {
    collected_.clear();
    collecting_ = false;
    return Step::kBroken;
  }
  collected_.insert(collected_.end(), chunk.body.begin(), chunk.body.end());
  if ((chunk.flags & kChunkLast) == 0) return Step::kMore;
  collecting_ = false;
  // A last chunk that comes early, such as after 1600 of 3200 bytes, breaks the message instead of
  // completing it short.
  if (collected_.size() != expected_) {
    collected_.clear();
    return Step::kBroken;
  }
  return Step::kComplete;
}

bool SendRecord(int fd, const Record& record, bool wait) {
  const std::vector<std::uint8_t> packet = EncodeRecord(record);
  for (;;) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that could end the
    // process. Without `wait`, a full socket buffer also returns false, just like a lost peer.
    const ssize_t sent = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    if (sent == static_cast<ssize_t>(packet.size())) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

ReceiveStatus ReceiveRecord(int fd, bool wait, Record& record) {
  // The spare byte exposes oversized packets: recv cuts them to 1617 bytes, which leaves a body of
  // 1601, above every limit. Without it, a cut packet would look like a full chunk.
  std::array<std::uint8_t, kMaxRecordSize + 1> packet;
  for (;;) {
    const ssize_t got = ::recv(fd, packet.data(), packet.size(), wait ? 0 : MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? ReceiveStatus::kNothing : ReceiveStatus::kClosed;
    if (got == 0) return ReceiveStatus::kClosed;
    auto decoded = DecodeRecord(std::span(packet.data(), static_cast<std::size_t>(got)));
    if (!decoded) return ReceiveStatus::kBadRecord;
    record = std::move(*decoded);
    return ReceiveStatus::kRecord;
  }
}

}  // namespace torven::platform::remote_desktop
