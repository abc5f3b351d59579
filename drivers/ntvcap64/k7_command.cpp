/*
 * Exchanges one command and its reply with the sensor over the bulk pipes. RunK7Transaction writes
 * the packet, decodes the reply length, asks its caller for a buffer of that size and fills it;
 * the control path and K7Command differ only in the buffer they choose. Once a step fails, the
 * device is reset before the failure is returned, so that leftover reply bytes are not taken for
 * the next reply. Nothing here takes the device mutex: callers need to hold it, since the pipes
 * and the drain area are shared.
 */
#include "drivers/ntvcap64/k7_command.h"

#include <cstring>

#include "platform/driver_trace.h"
#include "sensor/sensor_codec.h"

namespace torven::drivers::ntvcap64 {
namespace {

using platform::NtStatus;
using platform::wdf::Trace;

// One bulk IN transfer that must fill `into`: a short one leaves part of the
// reply on the wire, so it fails as well.
NtStatus ReadExactly(platform::wdf::UsbTargetPipe& pipe, std::span<std::uint8_t> into) {
  const auto read = pipe.ReadSynchronously(into, kTransferTimeoutMs);
  if (!read.ok()) return read.status;
  // A short transfer has no error status of its own, so it is given one here.
  return read.bytes == into.size() ? platform::kStatusSuccess : platform::kStatusUnsuccessful;
}

}  // namespace

void ResetDevice(DEVICE_CONTEXT& dc) {
  dc.bulk_in_pipe->Stop();
  dc.bulk_out_pipe->Stop();
  if (!platform::NtSuccess(dc.usb_device->ResetPortSynchronously())) return;
  static_cast<void>(dc.bulk_in_pipe->Start());
  static_cast<void>(dc.bulk_out_pipe->Start());
}

std::optional<TransactionFailure> RunK7Transaction(DEVICE_CONTEXT& dc, std::span<const std::uint8_t> packet,
                                                   const ReplyBufferChoice& choose, std::span<std::uint8_t>* output) {
  // The failure exits of this function go through here, which ties the reset to the returned
  // failure.
  auto fail = [&dc](NtStatus status, std::uint32_t step) {
    ResetDevice(dc);
    return TransactionFailure{status, step};
  };
  // `tag` numbers the read in the trace line: 007 to 00A, after its step code.
  auto read = [&](std::span<std::uint8_t> into, std::uint32_t step, const char* tag) -> std::optional<TransactionFailure> {
    const NtStatus status = ReadExactly(*dc.bulk_in_pipe, into);
    if (platform::NtSuccess(status)) return std::nullopt;
    Trace("(%s) WdfUsbTargetPipeReadSynchronously failed - 0x%08X\n", tag, status);
    return fail(status, step);
  };

  const auto written = dc.bulk_out_pipe->WriteSynchronously(packet, kTransferTimeoutMs);
  if (!written.ok()) {
    Trace("(005) WdfUsbTargetPipeWriteSynchronously failed - 0x%08X\n", written.status);
    return fail(written.status, sensor::kStepCommandWriteFailed);
  }
  if (written.bytes != packet.size()) {
    Trace("(006) bytesWritten != cmdLen\n");
    return fail(platform::kStatusUnsuccessful, sensor::kStepCommandWriteShort);
  }

  std::uint8_t first = 0;
  if (auto failed = read(std::span(&first, 1), sensor::kStepCommandLengthByteFailed,
                         "007")) {
    return failed;
  }
  // The first byte tells how many more length bytes follow, possibly none; a value with no legal
  // meaning ends the exchange under the same step as a failed read of that byte.
  const std::optional<std::size_t> extra_count = sensor::ReplyLengthExtraBytes(first);
  if (!extra_count) return fail(platform::kStatusDeviceProtocolError, sensor::kStepCommandLengthByteFailed);
  std::array<std::uint8_t, sensor::kMaxLengthFieldExtraBytes> extra{};
  const auto extra_bytes = std::span(extra).first(*extra_count);
  if (!extra_bytes.empty()) {
    if (auto failed = read(extra_bytes, sensor::kStepCommandLengthBytesFailed,
                           "008")) {
      return failed;
    }
  }
  // Longer than any legal reply: the length cannot be believed, and no
  // buffer is read into on its word.
  const std::optional<std::uint32_t> length = sensor::DecodeReplyLength(first, extra_bytes);
  if (!length) return fail(platform::kStatusDeviceProtocolError, sensor::kStepCommandLengthBytesFailed);

  const std::span<std::uint8_t> target = choose(*length);
  // The status byte arrives last but is laid out first. For 3 data bytes the buffer has 8: status
  // at 0, length 03 00 00 00 at 1 to 4, data at 5 to 7.
  std::memcpy(target.data() + 1, &*length, sizeof *length);  // little-endian, as SensorCommandOutput holds it
  // An empty reply has no data transfer at all, so reading one would wait for bytes that belong to
  // the status.
  if (*length != 0) {
    if (auto failed = read(target.subspan(sensor::kSensorCommandOutputHeader, *length), sensor::kStepCommandDataFailed,
                           "009")) {
      return failed;
    }
  }
  if (auto failed = read(target.first(1), sensor::kStepCommandStatusFailed,
                         "00A")) {
    return failed;
  }
  *output = target;
  return std::nullopt;
}

NtStatus K7Command(DEVICE_CONTEXT& dc, std::span<const std::uint8_t> packet,
                   std::array<std::uint8_t, kInternalReplySize>& reply, std::uint8_t* status) {
  bool drained = false;
  auto choose = [&](std::uint32_t data_length) {
    const std::size_t size = sensor::kSensorCommandOutputHeader + data_length;
    // 507 data bytes make exactly 512 and still fit; 508 go to the drain area.
    if (size <= reply.size()) return std::span(reply).first(size);
    drained = true;
    return std::span(dc.reply_drain).first(size);
  };
  std::span<std::uint8_t> output;
  if (const auto failure = RunK7Transaction(dc, packet, choose, &output)) return failure->status;
  *status = output[0];
  if (!drained) return platform::kStatusSuccess;
  // The status byte was copied out above, before this clears it with the rest of the drained
  // reply.
  platform::SecureWipe(output.data(), output.size());
  return platform::kStatusInsufficientResources;
}

}  // namespace torven::drivers::ntvcap64
