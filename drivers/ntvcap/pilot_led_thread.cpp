/*
 * Runs the pilot-LED operations on their own thread, one at a time, as a sensor reset followed by
 * the LED command. The thread loops over a single operation slot: it takes what is there,
 * transacts on the bulk pipes, empties the slot and sleeps until the request event. The handover
 * lock ties the slot to the done event, so that event is not raised for an operation that has yet
 * to run. StartPilotLedThread must have made the events before anything can be requested, and
 * StopPilotLedThread must finish before the pipes or scratch buffer go.
 */
#include "drivers/ntvcap/pilot_led_thread.h"

#include <algorithm>
#include <array>

#include "drivers/common/driver_packets.h"
#include "drivers/ntvcap/driver_traces.h"
#include "drivers/ntvcap/usb_requests.h"
#include "platform/clock.h"
#include "sensor/sensor_codec.h"

namespace torven::drivers::ntvcap {
namespace {

using platform::NtStatus;

constexpr std::uint32_t kPipePollMs = 20;
// Only paces the warning trace; the wait is repeated until the thread has ended.
constexpr std::uint32_t kStopWaitStepMs = 400;

struct LedPipes {
  wdm::UsbPipeInformation out;
  wdm::UsbPipeInformation in;
};

// A short read counts as a failure even when its status is success, because the reply parser would
// otherwise lose its place in the byte stream.
bool ReadExactly(DEVICE_EXTENSION& ext, const wdm::UsbPipeInformation& pipe, std::span<std::uint8_t> into) {
  const PipeTransfer read = ReadPipe(ext, pipe, into);
  return platform::NtSuccess(read.status) && read.transferred == into.size();
}

// Reads a whole reply; its data go in pieces through the scratch buffer,
// where they are dropped.
bool ReadReply(DEVICE_EXTENSION& ext, const wdm::UsbPipeInformation& in) {
  std::uint8_t first = 0;
  if (!ReadExactly(ext, in, std::span(&first, 1))) return false;
  const std::optional<std::size_t> extra_count = sensor::ReplyLengthExtraBytes(first);
  // A first byte that is no valid length form ends the reply here, as the number of bytes to
  // follow is then unknown.
  if (!extra_count) return false;
  std::array<std::uint8_t, sensor::kMaxLengthFieldExtraBytes> extra{};
  const auto extra_bytes = std::span(extra).first(*extra_count);
  if (!extra_bytes.empty() && !ReadExactly(ext, in, extra_bytes)) return false;
  const std::optional<std::uint32_t> length = sensor::DecodeReplyLength(first, extra_bytes);
  if (!length) return false;
  const std::span<std::uint8_t> scratch = ext.scratch.Bytes();
  // With a scratch buffer of S bytes, a reply of 2S + 10 data bytes is read as S, S and 10. A
  // length of zero skips the loop.
  for (std::size_t left = *length; left > 0;) {
    const std::span<std::uint8_t> piece = scratch.first(std::min(left, scratch.size()));
    if (!ReadExactly(ext, in, piece)) return false;
    left -= piece.size();
  }
  // Read although its value is dropped: left in the pipe, it would be taken for the length byte of
  // the next reply.
  std::uint8_t status = 0;
  return ReadExactly(ext, in, std::span(&status, 1));
}

// One packet out, one whole reply in. The reply is not read when the packet was refused or only
// partly written.
bool Transact(DEVICE_EXTENSION& ext, const LedPipes& pipes, std::span<const std::uint8_t> packet, const char* what) {
  const PipeTransfer written = WritePipe(ext, pipes.out, packet);
  const bool ok =
      platform::NtSuccess(written.status) && written.transferred == packet.size() && ReadReply(ext, pipes.in);
  if (!ok) DbgTrace(kTraceError, "PilotLEDThread: %s failed\n", what);
  return ok;
}

// Waits until the pipe lists exist; nothing when the thread is told to stop
// or a pipe is missing.
std::optional<LedPipes> AwaitPipes(DEVICE_EXTENSION& ext) {
  while (!ext.led_stop.load() && !PipesConfigured(ext)) platform::clock::Sleep(kPipePollMs);
  // Asked again because the loop also ends when the pipes have appeared, and a stop takes
  // precedence over using them.
  if (ext.led_stop.load()) return std::nullopt;
  const auto out = FindPipe(ext, sensor::kSensorBulkOutEndpoint);
  const auto in = FindPipe(ext, sensor::kSensorBulkInEndpoint);
  if (!out || !in) return std::nullopt;
  return LedPipes{*out, *in};
}

bool RunOperation(DEVICE_EXTENSION& ext, const LedPipes& pipes, LedOperation operation) {
  if (!Transact(ext, pipes, kResetPacket, "RESET")) return false;
  return operation == LedOperation::kGreenOn ? Transact(ext, pipes, kGreenOnPacket, "CONTROL_PILOT_LED:GREEN:ON")
                                             : Transact(ext, pipes, kGreenOffPacket, "CONTROL_PILOT_LED:GREEN:OFF");
}

// Marks `ran` done, unless another operation was asked for meanwhile (it
// runs next, and only then is the end signalled).
bool FinishOperation(DEVICE_EXTENSION& ext, LedOperation ran) {
  std::lock_guard lock(ext.led_handover);
  LedOperation expected = ran;
  // If kGreenOn ran and kGreenOff was stored meanwhile, the exchange fails and the slot keeps
  // kGreenOff. A repeated request for the same operation counts as done by the run just ended.
  if (!ext.led_operation.compare_exchange_strong(expected, LedOperation::kNone)) return false;
  ext.led_done->Set();
  return true;
}

std::uint32_t PilotLedThread(DEVICE_EXTENSION& ext) {
  DbgTrace(kTraceCalls, "-->PilotLEDThread\n");
  while (!ext.led_stop.load()) {
    const LedOperation operation = ext.led_operation.load();
    if (operation != LedOperation::kNone) {
      const std::optional<LedPipes> pipes = AwaitPipes(ext);
      if (!pipes || !RunOperation(ext, *pipes, operation)) break;
      // Skips the wait below, so the newer operation is picked up at once.
      if (!FinishOperation(ext, operation)) continue;
    }
    // The event is auto-reset and remembers a request made before this wait. A wake-up that finds
    // the slot empty simply leads back here.
    static_cast<void>(ext.led_request->Wait(platform::kInfinite));
  }
  {
    // Done as one step under the lock: a requester either gets in before and is released by the
    // done event, or sees the ended flag and returns without waiting.
    std::lock_guard lock(ext.led_handover);
    ext.led_operation.store(LedOperation::kNone);
    ext.led_thread_ended.store(true);
    ext.led_done->Set();
  }
  DbgTrace(kTraceCalls, "<--PilotLEDThread\n");
  return 0;
}

}  // namespace

NtStatus StartPilotLedThread(DEVICE_EXTENSION& ext, LedOperation first) {
  if (!ext.scratch) ext.scratch = wdm::PoolBuffer::Allocate(kMaxTransferSize, kPoolTag);
  // Both events are kept or neither, so led_request alone tells whether the pair exists. A restart
  // after a stop reuses them.
  if (!ext.led_request) {
    auto request = platform::Event::Create(platform::EventReset::kAuto, false);
    auto done = platform::Event::Create(platform::EventReset::kManual, false);
    if (request && done) {
      ext.led_request = std::move(*request);
      ext.led_done = std::move(*done);
    }
  }
  if (!ext.scratch || !ext.led_request) return platform::kStatusInsufficientResources;
  // The shared state is prepared before the thread exists, since it reads the stop flag and the
  // slot straight away; an earlier stop left the flag true.
  ext.led_stop.store(false);
  ext.led_thread_ended.store(false);
  ext.led_done->Reset();
  ext.led_operation.store(first);
  auto thread = platform::Thread::Start([&ext] { return PilotLedThread(ext); });
  if (!thread) {
    // The slot still holds `first` with no thread to clear it, so this flag is what keeps
    // WaitForLedOperation from looping forever.
    ext.led_thread_ended.store(true);
    ext.led_done->Set();
    DbgTrace(kTraceError, "PsCreateSystemThread failed\n");
    return platform::kStatusInsufficientResources;
  }
  std::lock_guard lock(ext.led_handover);
  ext.led_thread = std::move(*thread);
  return platform::kStatusSuccess;
}

void RunLedOperation(DEVICE_EXTENSION& ext, LedOperation operation, bool wait) {
  {
    std::lock_guard lock(ext.led_handover);
    if (!ext.led_thread || ext.led_thread_ended.load()) return;
    DbgTrace(kTraceState, "Pilot LED operation: %s\n", LedOperationName(operation));
    ext.led_done->Reset();
    ext.led_operation.store(operation);
    ext.led_request->Set();
  }
  // Waited for outside the lock, which the thread needs in order to signal the event.
  if (wait) static_cast<void>(ext.led_done->Wait(platform::kInfinite));
}

void WaitForLedOperation(DEVICE_EXTENSION& ext, std::uint32_t step_ms) {
  // Before the first start there is no event and no operation to wait for.
  if (!ext.led_done) return;
  while (ext.led_operation.load() != LedOperation::kNone && !ext.led_thread_ended.load()) {
    static_cast<void>(ext.led_done->Wait(step_ms));
  }
}

void StopPilotLedThread(DEVICE_EXTENSION& ext) {
  platform::Thread* thread = nullptr;
  {
    std::lock_guard lock(ext.led_handover);
    thread = ext.led_thread.get();
  }
  if (thread == nullptr) return;
  // The flag goes up before the wake-up, so the woken thread finds it set and leaves its loop
  // instead of sleeping again.
  ext.led_stop.store(true);
  ext.led_request->Set();
  // The lock is not held here, because the thread takes it on its way out.
  while (thread->Wait(kStopWaitStepMs) == platform::WaitResult::kTimeout) {
    DbgTrace(kTraceWarning, "Waiting for PilotLEDThread Exit... (Timeout=%u msec)\n", kStopWaitStepMs);
  }
  std::lock_guard lock(ext.led_handover);
  ext.led_thread.reset();
}

}  // namespace torven::drivers::ntvcap
