// Encoding and decoding of the sensor protocol's byte forms: command packets,
// the reply's length field, whole replies, and the output buffer of
// IOCTL_SENSOR_COMMAND. Everything read from the wire is checked: a length
// field of more than 4 length bytes, or one that names more data than the
// largest legal reply (4 frames, 145,408 bytes), is a malformed reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sensor/sensor_device_interface.h"

namespace torven::sensor {

// A command packet as written to the bulk OUT pipe.
class SensorCommandPacket {
 public:
  std::span<const std::uint8_t> Bytes() const { return std::span(bytes_).first(size_); }
  std::uint8_t Code() const { return bytes_[0]; }
  std::span<const std::uint8_t> Payload() const { return Bytes().subspan(kSensorPacketHeader); }

 private:
  friend std::optional<SensorCommandPacket> EncodeSensorPacket(std::uint8_t, std::span<const std::uint8_t>);
  std::array<std::uint8_t, kSensorPacketHeader + kSensorMaxPayload> bytes_{};
  std::size_t size_ = 0;
};

// The packet for a command; nothing when the payload exceeds 255 bytes.
std::optional<SensorCommandPacket> EncodeSensorPacket(std::uint8_t code, std::span<const std::uint8_t> payload);

// A packet found at the start of a byte stream; `size` is the number of
// bytes it takes (payload length + 2).
struct SensorPacketView {
  std::uint8_t code = 0;
  std::span<const std::uint8_t> payload;
  std::size_t size = 0;
};

// The packet at the start of `bytes`; nothing while they hold less than a
// whole packet.
std::optional<SensorPacketView> DecodeSensorPacket(std::span<const std::uint8_t> bytes);

// ---------------------------------------------------------------------------
// The reply's length field

inline constexpr std::size_t kMaxLengthFieldExtraBytes = 4;

struct SensorLengthField {
  std::array<std::uint8_t, 1 + kMaxLengthFieldExtraBytes> bytes{};
  std::size_t size = 0;
  std::span<const std::uint8_t> Bytes() const { return std::span(bytes).first(size); }
};

// The shortest length field for `length` (at most kSensorMaxReplyData).
SensorLengthField EncodeReplyLength(std::uint32_t length);

// How many length bytes follow the first byte of a length field: 0 in the
// short form (bit 7 clear) and for 0x80; nothing when the long form names
// more than 4.
std::optional<std::size_t> ReplyLengthExtraBytes(std::uint8_t first);

// The data length given by a length field; nothing when it is malformed:
// `extra` not the number of bytes `first` announces, more than 4 of them, or
// a length above kSensorMaxReplyData.
std::optional<std::uint32_t> DecodeReplyLength(std::uint8_t first, std::span<const std::uint8_t> extra);

// ---------------------------------------------------------------------------
// Whole replies

struct SensorReplyView {
  std::uint8_t status = 0;
  std::span<const std::uint8_t> data;
  std::size_t size = 0;  // bytes the reply takes on the wire
};

// The reply at the start of `bytes`; nothing when it is malformed or not
// complete.
std::optional<SensorReplyView> ParseSensorReply(std::span<const std::uint8_t> bytes);

// The wire form of a reply: length field, data, status byte. `data` is at
// most kSensorMaxReplyData bytes.
std::vector<std::uint8_t> EncodeSensorReply(std::uint8_t status, std::span<const std::uint8_t> data);

// Reads one reply from a byte source the way every reader of the bulk IN
// pipe does: the first byte, the extra length bytes, the data, the status
// byte, each as a read of exactly that size (`read_exact(span)` fills the
// span or returns false). The data go to `data`, resized to their length.
// Returns the status byte; nothing when a read fails or the length field is
// malformed (no data are read then).
template <class ReadExact, class Bytes>
std::optional<std::uint8_t> ReadSensorReply(ReadExact&& read_exact, Bytes& data) {
  std::uint8_t first = 0;
  if (!read_exact(std::span(&first, 1))) return std::nullopt;
  const std::optional<std::size_t> extra_count = ReplyLengthExtraBytes(first);
  if (!extra_count) return std::nullopt;
  std::array<std::uint8_t, kMaxLengthFieldExtraBytes> extra{};
  const auto extra_bytes = std::span(extra).first(*extra_count);
  if (!extra_bytes.empty() && !read_exact(extra_bytes)) return std::nullopt;
  const std::optional<std::uint32_t> length = DecodeReplyLength(first, extra_bytes);
  if (!length) return std::nullopt;
  data.resize(*length);
  if (*length != 0 && !read_exact(std::span(data.data(), data.size()))) return std::nullopt;
  std::uint8_t status = 0;
  if (!read_exact(std::span(&status, 1))) return std::nullopt;
  return status;
}

// ---------------------------------------------------------------------------
// The output of IOCTL_SENSOR_COMMAND

struct SensorCommandOutputView {
  std::uint8_t status = 0;
  std::span<const std::uint8_t> data;
};

// Reads a SensorCommandOutput; nothing when `output` is shorter than its
// header, shorter than the data length it states + 5, or states more than
// kSensorMaxReplyData bytes.
std::optional<SensorCommandOutputView> ParseCommandOutput(std::span<const std::uint8_t> output);

}  // namespace torven::sensor
