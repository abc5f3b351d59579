/*
 * Turns each control code into one handler call, whose Completion carries status and byte count
 * back to NtvCapEvtIoDeviceControl, the one place that completes the request. The handlers end
 * through Finish, which also records status and step in the device context; ioctlGetLastError,
 * which reports that record, does not. Raw reads and writes go straight to the bulk pipes, while a
 * sensor command runs as a whole transaction and may update the LED memory. All handlers run under
 * the device mutex, so they use the shared context fields without a further lock.
 */
#include "drivers/ntvcap64/io_control.h"

#include <cstring>
#include <optional>

#include "drivers/ntvcap64/device_context.h"
#include "drivers/ntvcap64/driver_traces.h"
#include "drivers/ntvcap64/k7_command.h"
#include "platform/driver_trace.h"

namespace torven::drivers::ntvcap64 {
namespace {

using platform::NtStatus;
using platform::wdf::Request;
using platform::wdf::Trace;

// What the request is completed with; information is the byte count reported to the caller and can
// be nonzero beside a failure, as after a short write.
struct Completion {
  NtStatus status = platform::kStatusSuccess;
  std::size_t information = 0;
};

// Leaves a request's outcome in SensorLastError and gives its completion.
Completion Finish(DEVICE_CONTEXT& dc, NtStatus status, std::uint32_t step, std::size_t information = 0) {
  // Any success code is recorded as plain success, while the request itself still completes with
  // the status given.
  dc.last_status = platform::NtSuccess(status) ? platform::kStatusSuccess : status;
  dc.last_step = step;
  return {status, information};
}

// Copies a fixed-size value into the caller's buffer byte for byte. The two step codes let
// handlers that share this code leave distinct records: one for a missing or too small buffer, one
// for success.
template <class Value>
Completion PutValue(DEVICE_CONTEXT& dc, Request& request, const Value& value, std::uint32_t no_output_step,
                    std::uint32_t done_step) {
  std::span<std::uint8_t> output;
  const NtStatus status = request.RetrieveOutputBuffer(sizeof value, &output);
  if (!platform::NtSuccess(status)) {
    Trace("WdfRequestRetrieveOutputBuffer failed - 0x%08X\n", status);
    return Finish(dc, status, no_output_step);
  }
  std::memcpy(output.data(), &value, sizeof value);
  return Finish(dc, platform::kStatusSuccess, done_step, sizeof value);
}

Completion WritePipe(DEVICE_CONTEXT& dc, Request& request) {
  std::span<const std::uint8_t> input;
  // One byte is the least accepted, so an empty write fails here and no transfer is started.
  const NtStatus status = request.RetrieveInputBuffer(1, &input);
  if (!platform::NtSuccess(status)) return Finish(dc, status, sensor::kStepWriteNoInput);
  const auto written = dc.bulk_out_pipe->WriteSynchronously(input, kTransferTimeoutMs);
  if (!written.ok()) return Finish(dc, written.status, sensor::kStepWriteTransferFailed);
  // The transfer itself succeeded but did not take all the input. The request fails, yet still
  // reports how many bytes went out.
  if (written.bytes != input.size()) {
    return Finish(dc, platform::kStatusUnsuccessful, sensor::kStepWriteShort, written.bytes);
  }
  return Finish(dc, platform::kStatusSuccess, sensor::kStepWriteDone, written.bytes);
}

Completion ReadPipe(DEVICE_CONTEXT& dc, Request& request, std::size_t output_length) {
  // Checked before the buffer is fetched, so a zero-length read is recorded with a step of its
  // own.
  if (output_length == 0) return Finish(dc, platform::kStatusInvalidParameter, sensor::kStepReadZeroLength);
  std::span<std::uint8_t> output;
  const NtStatus status = request.RetrieveOutputBuffer(1, &output);
  if (!platform::NtSuccess(status)) {
    Trace("WdfRequestRetrieveOutputBuffer failed - 0x%08X\n", status);
    return Finish(dc, status, sensor::kStepReadNoOutput);
  }
  const auto read = dc.bulk_in_pipe->ReadSynchronously(output, kTransferTimeoutMs);
  if (!read.ok()) return Finish(dc, read.status, sensor::kStepReadTransferFailed);
  // Unlike a write, a short read is a success; the caller learns the length from the byte count.
  return Finish(dc, platform::kStatusSuccess, sensor::kStepReadDone, read.bytes);
}

// Reads the record without changing it.
Completion ioctlGetLastError(DEVICE_CONTEXT& dc, Request& request) {
  TraceScope scope("ioctlGetLastError");
  std::span<std::uint8_t> output;
  const NtStatus status = request.RetrieveOutputBuffer(sizeof(sensor::SensorLastError), &output);
  if (!platform::NtSuccess(status)) {
    Trace("WdfRequestRetrieveOutputBuffer failed - 0x%08X\n", status);
    // Bypasses Finish even on failure, so the record of the earlier request is still there for
    // another try with a larger buffer.
    return {status, 0};
  }
  const sensor::SensorLastError record{dc.last_status, dc.last_step, {}};
  std::memcpy(output.data(), &record, sizeof record);
  return {platform::kStatusSuccess, sizeof record};
}

Completion GetDeviceIds(DEVICE_CONTEXT& dc, Request& request) {
  const auto descriptor = dc.usb_device->GetDeviceDescriptor();
  const sensor::SensorDeviceIds ids{descriptor.id_vendor, descriptor.id_product, descriptor.bcd_device};
  return PutValue(dc, request, ids, sensor::kStepDeviceIdsNoOutput, sensor::kStepDeviceIdsDone);
}

Completion ioctlGetDrvVersion(DEVICE_CONTEXT& dc, Request& request) {
  TraceScope scope("ioctlGetDrvVersion");
  return PutValue(dc, request, sensor::kNtvCap64DriverVersion, sensor::kStepVersionNoOutput, sensor::kStepVersionDone);
}

// A CONTROL_PILOT_LED packet that succeeded: kept for each LED of its mask,
// the mask narrowed to that LED's bit.
void RememberLeds(DEVICE_CONTEXT& dc, const LedPacket& packet) {
  for (std::size_t led = 0; led < dc.led_memory.size(); ++led) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << led);
    // A mask of 3 fills both entries, stored with masks 1 and 2; a mask of 2 fills only the second
    // and leaves what is remembered for LED 1.
    if ((packet[2] & bit) == 0) continue;
    dc.led_memory[led] = {true, packet};
    dc.led_memory[led].packet[2] = bit;
  }
}

// Checks the packet, runs the transaction with a reply buffer picked once the reply length is
// known, and only then sorts out the result. A caller's buffer that is too small does not stop the
// command: the device carries it out, and the request fails afterwards.
Completion ioctlK7Command(DEVICE_CONTEXT& dc, Request& request) {
  TraceScope scope("ioctlK7Command");
  std::span<const std::uint8_t> input;
  // The input is fetched twice, because the packet's full length is only known from its second
  // byte. The first call makes sure that this byte exists.
  NtStatus status = request.RetrieveInputBuffer(sensor::kSensorPacketHeader, &input);
  if (!platform::NtSuccess(status)) {
    Trace("(001) WdfRequestRetrieveInputBuffer failed - 0x%08X\n", status);
    return Finish(dc, status, sensor::kStepCommandInputUnder2);
  }
  // The length byte counts the payload alone: a value of 4 asks for the header plus 4 bytes. One
  // byte cannot exceed 255, so the sum stays small.
  const std::size_t packet_length = sensor::kSensorPacketHeader + input[1];
  status = request.RetrieveInputBuffer(packet_length, &input);
  if (!platform::NtSuccess(status)) {
    Trace("(004) WdfRequestRetrieveInputBuffer failed - 0x%08X\n", status);
    return Finish(dc, status, sensor::kStepCommandInputShort);
  }
  // Bytes the caller supplied beyond the packet's own length are not sent.
  const std::span<const std::uint8_t> packet = input.first(packet_length);
  std::optional<LedPacket> led;
  // The payload size is checked as well as the command, because the copy below fills a fixed-size
  // LedPacket. Other packets leave led empty and are never remembered.
  if (packet[0] == sensor::CONTROL_PILOT_LED && packet[1] == sensor::kPilotLedPayloadSize) {
    led.emplace();
    std::copy(packet.begin(), packet.end(), led->begin());
  }

  // A caller's buffer too small for the reply: the reply is still read
  // whole, into the drain area, so the next command starts clean.
  NtStatus output_status = platform::kStatusSuccess;
  std::size_t drained = 0;
  // Called by RunK7Transaction once the reply length is decoded. For 10 data bytes the caller
  // needs room for 15; if it has less, 15 bytes of the drain area are used and noted in drained
  // for the wipe.
  auto choose = [&](std::uint32_t data_length) {
    const std::size_t size = sensor::kSensorCommandOutputHeader + data_length;
    std::span<std::uint8_t> output;
    output_status = request.RetrieveOutputBuffer(size, &output);
    if (platform::NtSuccess(output_status)) return output.first(size);
    Trace("(00B) WdfRequestRetrieveOutputBuffer failed - 0x%08X\n", output_status);
    drained = size;
    return std::span(dc.reply_drain).first(size);
  };
  std::span<std::uint8_t> output;
  const std::optional<TransactionFailure> failure = RunK7Transaction(dc, packet, choose, &output);
  // Has to come before the wipe, since output may lie in the drain area. It does not look at
  // output_status: the device has switched its LEDs even when the caller cannot get the reply.
  if (!failure && led && output[0] == sensor::kSensorStatusSuccess) RememberLeds(dc, *led);
  platform::SecureWipe(dc.reply_drain.data(), drained);  // what the caller may not have is not kept
  // A failed transaction takes precedence over a buffer that was too small, so the record names
  // the step that broke the exchange.
  if (failure) return Finish(dc, failure->status, failure->step);
  if (!platform::NtSuccess(output_status)) return Finish(dc, output_status, sensor::kStepCommandOutputTooSmall);
  return Finish(dc, platform::kStatusSuccess, sensor::kStepCommandDone, output.size());
}

Completion Dispatch(DEVICE_CONTEXT& dc, Request& request, std::size_t output_length, std::uint32_t code) {
  switch (code) {
    case sensor::IOCTL_SENSOR_WRITE_PIPE: return WritePipe(dc, request);
    case sensor::IOCTL_SENSOR_READ_PIPE: return ReadPipe(dc, request, output_length);
    case sensor::IOCTL_SENSOR_GET_LAST_ERROR: return ioctlGetLastError(dc, request);
    case sensor::IOCTL_SENSOR_GET_DEVICE_IDS: return GetDeviceIds(dc, request);
    case sensor::IOCTL_SENSOR_COMMAND: return ioctlK7Command(dc, request);
    case sensor::IOCTL_SENSOR_GET_DRV_VERSION: return ioctlGetDrvVersion(dc, request);
    default:
      Trace("IoControlCode(= 0x%08X) is invalid - 0x%08X\n", code, platform::kStatusInvalidDeviceRequest);
      // An unknown code is recorded too and so replaces the outcome of the request before it.
      return Finish(dc, platform::kStatusInvalidDeviceRequest, sensor::kStepUnknownControlCode);
  }
}

}  // namespace

void NtvCapEvtIoDeviceControl(platform::wdf::Queue& queue, Request& request, std::size_t output_length,
                              std::size_t /*input_length*/, std::uint32_t code) {
  TraceScope scope("NtvCapEvtIoDeviceControl");
  DEVICE_CONTEXT& dc = *queue.GetDevice().Context<DEVICE_CONTEXT>();
  // The wait comes before the mutex is taken: the pilot-LED thread needs the same mutex for its
  // work, so waiting with it held could block the operation being waited for.
  static_cast<void>(dc.kePLOpEnd->Wait(platform::kInfinite));
  DeviceMutexHold hold(*dc.device_mutex);
  // The request is completed while the mutex is still held, so no other holder works on the
  // context between the handler and the completion.
  const Completion done = Dispatch(dc, request, output_length, code);
  request.CompleteWithInformation(done.status, done.information);
}

}  // namespace torven::drivers::ntvcap64
