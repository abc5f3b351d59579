/*
 * Turns sensor commands and replies into bytes and back, by pure functions that keep no state. The
 * decoders check the sizes before they touch the bytes and return nothing on short or malformed
 * input. The views they return point into the caller's buffer, which must outlive them.
 * ParseSensorReply takes the length field apart through ReplyLengthExtraBytes and
 * DecodeReplyLength, and EncodeSensorReply builds the same form through EncodeReplyLength.
 */
#include "sensor/sensor_codec.h"

#include <algorithm>
#include <cassert>

namespace torven::sensor {

std::optional<SensorCommandPacket> EncodeSensorPacket(std::uint8_t code, std::span<const std::uint8_t> payload) {
  // Keeps the copy inside the packet's fixed array and lets the length fit its single byte below.
  if (payload.size() > kSensorMaxPayload) return std::nullopt;
  SensorCommandPacket packet;
  packet.bytes_[0] = code;
  packet.bytes_[1] = static_cast<std::uint8_t>(payload.size());
  std::ranges::copy(payload, packet.bytes_.begin() + kSensorPacketHeader);
  packet.size_ = kSensorPacketHeader + payload.size();
  return packet;
}

std::optional<SensorPacketView> DecodeSensorPacket(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSensorPacketHeader) return std::nullopt;
  // The second byte counts the payload only: a value of 3 means 5 bytes in all. Bytes beyond that
  // are left for the caller, who skips `size` to reach them.
  const std::size_t size = kSensorPacketHeader + bytes[1];
  if (bytes.size() < size) return std::nullopt;
  return SensorPacketView{bytes[0], bytes.subspan(kSensorPacketHeader, bytes[1]), size};
}

SensorLengthField EncodeReplyLength(std::uint32_t length) {
  assert(length <= kSensorMaxReplyData);
  SensorLengthField field;
  if (length < 0x80) {
    field.bytes[0] = static_cast<std::uint8_t>(length);
    field.size = 1;
    return field;
  }
  std::size_t count = 0;
  // Counts the significant bytes, which then go out highest first. 36,352 (0x8E00) needs two and
  // becomes 82 8E 00; 145,408 (0x23800) needs three and becomes 83 02 38 00.
  for (std::uint32_t rest = length; rest != 0; rest >>= 8) ++count;
  field.bytes[0] = static_cast<std::uint8_t>(0x80 | count);
  for (std::size_t i = 0; i < count; ++i) {
    field.bytes[1 + i] = static_cast<std::uint8_t>(length >> (8 * (count - 1 - i)));
  }
  field.size = 1 + count;
  return field;
}

std::optional<std::size_t> ReplyLengthExtraBytes(std::uint8_t first) {
  if ((first & 0x80) == 0) return 0;
  const std::size_t count = first & 0x7F;
  if (count > kMaxLengthFieldExtraBytes) return std::nullopt;
  return count;
}

std::optional<std::uint32_t> DecodeReplyLength(std::uint8_t first, std::span<const std::uint8_t> extra) {
  const std::optional<std::size_t> count = ReplyLengthExtraBytes(first);
  if (!count || extra.size() != *count) return std::nullopt;
  if ((first & 0x80) == 0) return first;
  std::uint64_t length = 0;
  // At most 4 bytes reach this loop. Leading zeros are accepted, so 82 00 05 gives 5, and 0x80
  // without extra bytes gives 0.
  for (const std::uint8_t byte : extra) length = length << 8 | byte;
  if (length > kSensorMaxReplyData) return std::nullopt;
  return static_cast<std::uint32_t>(length);
}

std::optional<SensorReplyView> ParseSensorReply(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::optional<std::size_t> extra = ReplyLengthExtraBytes(bytes[0]);
  if (!extra || bytes.size() < 1 + *extra) return std::nullopt;
  const std::optional<std::uint32_t> length = DecodeReplyLength(bytes[0], bytes.subspan(1, *extra));
  if (!length) return std::nullopt;
  const std::size_t data_at = 1 + *extra;
  // The 1 is the status byte behind the data. The subtraction cannot wrap, because the check above
  // made sure that the length field is complete.
  if (bytes.size() - data_at < static_cast<std::size_t>(*length) + 1) return std::nullopt;
  return SensorReplyView{bytes[data_at + *length], bytes.subspan(data_at, *length), data_at + *length + 1};
}

std::vector<std::uint8_t> EncodeSensorReply(std::uint8_t status, std::span<const std::uint8_t> data) {
  const SensorLengthField field = EncodeReplyLength(static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> reply;
  reply.reserve(field.size + data.size() + 1);
  reply.insert(reply.end(), field.Bytes().begin(), field.Bytes().end());
  reply.insert(reply.end(), data.begin(), data.end());
  reply.push_back(status);
  return reply;
}

std::optional<SensorCommandOutputView> ParseCommandOutput(std::span<const std::uint8_t> output) {
  if (output.size() < kSensorCommandOutputHeader) return std::nullopt;
  const std::uint32_t length = static_cast<std::uint32_t>(output[1]) | static_cast<std::uint32_t>(output[2]) << 8 |
                               static_cast<std::uint32_t>(output[3]) << 16 | static_cast<std::uint32_t>(output[4]) << 24;
  // The header check above keeps this subtraction from wrapping.
  if (length > kSensorMaxReplyData || output.size() - kSensorCommandOutputHeader < length) return std::nullopt;
  return SensorCommandOutputView{output[0], output.subspan(kSensorCommandOutputHeader, length)};
}

}  // namespace torven::sensor
