/*
 * Runs one command on a sensor: writes the packet, then reads the reply piece by piece, first
 * length byte, further length bytes, data and status. SensorTransact and RecordSender both read
 * through SensorReadReply, which passes a complete reply on and hands every other outcome to
 * SensorRecover. A complete reply carries 1 in its low 16 bits and the sensor's status above them,
 * which sets it apart from the failure codes.
 */
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_interface_wdm/pipe_transport.h"

namespace torven::veinprovider {
namespace {

constexpr std::size_t kAuthenticationReplySize = 512;

// Reads the reply's data: straight into `destination` when it holds them
// all, else through a wiping temporary of which the first bytes are kept.
int ReadData(SensorDevice& record, std::uint32_t length, std::span<std::uint8_t> destination) {
  if (destination.size() >= length) return SensorTransfer(record, destination.first(length));
  platform::SecureBytes whole;
  try {
    whole.resize(length);
  } catch (const std::bad_alloc&) {
    // The data are still unread at this point, so the caller treats this like a failed read and
    // recovers.
    return kSensorResultNoMemory;
  }
  // The surplus is read too, so that the next read meets the status byte: of 600 bytes for a
  // 512-byte destination all 600 are read and the first 512 kept.
  const int read = SensorTransfer(record, std::span<std::uint8_t>(whole));
  if (read == kSensorResultOk) std::copy_n(whole.begin(), destination.size(), destination.begin());
  return read;
}

// The reply as read from the pipe: its result code when a step failed.
int ReadReplyOnce(SensorDevice& record, std::span<std::uint8_t> destination, std::size_t* length) {
  std::uint8_t first = 0;
  if (const int read = SensorTransfer(record, std::span(&first, 1)); read != kSensorResultOk) return read;
  const std::optional<std::size_t> extra_count = sensor::ReplyLengthExtraBytes(first);
  if (!extra_count) return kSensorResultRequestFailed;
  std::array<std::uint8_t, sensor::kMaxLengthFieldExtraBytes> extra{};
  const auto extra_bytes = std::span(extra).first(*extra_count);
  if (!extra_bytes.empty()) {
    if (const int read = SensorTransfer(record, extra_bytes); read != kSensorResultOk) return read;
  }
  // Bounded like every reader's: never more than the largest legal reply.
  const std::optional<std::uint32_t> data_length = sensor::DecodeReplyLength(first, extra_bytes);
  // Without a valid length the end of the reply is unknown, so reading cannot go on.
  if (!data_length) return kSensorResultRequestFailed;
  // A reply without data has its status byte right after the length field.
  if (*data_length != 0) {
    if (const int read = ReadData(record, *data_length, destination); read != kSensorResultOk) return read;
  }
  std::uint8_t status = 0;
  if (const int read = SensorTransfer(record, std::span(&status, 1)); read != kSensorResultOk) return read;
  // Set only once the status has arrived, so a failed reply leaves the 0 from SensorReadReply. It
  // is the size sent, which can exceed the destination.
  if (length != nullptr) *length = *data_length;
  return SensorReplyResult(status);
}

// Status 5 gives 5 * 65536 + 1 = 327681, whose low half is 1, so a nonzero status is still a reply
// and starts no recovery; 17 or 35 is not one.
bool IsReply(int result) { return result > 0 && (result & 0xFFFF) == kSensorResultOk; }

}  // namespace

int SensorReadReply(SensorDevice& record, std::span<std::uint8_t> destination, std::size_t* length) {
  if (length != nullptr) *length = 0;
  const int result = ReadReplyOnce(record, destination, length);
  // A recovery does not send the command again; its caller gets 35 and has to repeat the
  // operation.
  return IsReply(result) ? result : SensorRecover(record, result);
}

int SensorTransact(SensorDevice& record, std::span<const std::uint8_t> packet, std::span<std::uint8_t> destination,
                   std::size_t* length) {
  static_cast<void>(SensorTransfer(record, packet));
  return SensorReadReply(record, destination, length);
}

// The returned function refers to the record and must not be used after it is gone.
SensorSendCommand RecordSender(SensorDevice& record) {
  return [&record](std::span<const std::uint8_t> packet, platform::SecureBytes& reply) -> std::optional<std::uint8_t> {
    if (!SensorRecordUsable(&record)) return std::nullopt;
    platform::SecureBytes data(kAuthenticationReplySize);
    std::size_t length = 0;
    const int result = SensorTransact(record, packet, data, &length);
    if (!IsReply(result)) return std::nullopt;
    data.resize(std::min(length, data.size()));  // a longer reply keeps a size the caller refuses
    reply = std::move(data);
    // Undoes the packing: 327681 >> 16 is status 5.
    return static_cast<std::uint8_t>(result >> 16);
  };
}

}  // namespace torven::veinprovider
