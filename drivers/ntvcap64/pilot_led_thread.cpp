/*
 * Carries out sensor power operations on a worker thread. A requester stores an operation number
 * in the device context and sets an event; the thread wakes, takes the device mutex and sends the
 * matching K-7 commands. operation_handover guards the number, the request counter and the
 * clearing of the end event, so a finished operation can tell whether a newer one has come in. A
 * failed command can cut an operation short, but the thread goes on. CreatePilotLEDThread has to
 * succeed first, since it makes the events the rest use.
 */
#include "drivers/ntvcap64/pilot_led_thread.h"

#include "drivers/ntvcap64/driver_traces.h"
#include "drivers/ntvcap64/k7_command.h"
#include "platform/driver_trace.h"

namespace torven::drivers::ntvcap64 {
namespace {

using platform::NtStatus;
using platform::wdf::Trace;

// Length of one wait round, not a limit: ReleasePilotLEDThread starts another round after each
// time-out.
constexpr std::uint32_t kReleaseWaitMs = 3000;

// Runs one of the driver's commands; false (traced as `what`) when the
// transaction failed.
bool Command(DEVICE_CONTEXT& dc, std::span<const std::uint8_t> packet, const char* what) {
  std::array<std::uint8_t, kInternalReplySize> reply{};
  std::uint8_t status = 0;
  const NtStatus result = K7Command(dc, packet, reply, &status);
  if (platform::NtSuccess(result)) return true;
  Trace("K7Command (%s) failed - 0x%08X\n", what, result);
  return false;
}

void FirstPowerUp(DEVICE_CONTEXT& dc) {
  if (!Command(dc, kResetPacket, "RESET")) return;
  if (!Command(dc, kLedsOffPacket, "CONTROL_PILOT_LED:BOTH:OFF")) return;
  static_cast<void>(Command(dc, kGreenOnPacket, "CONTROL_PILOT_LED:GREEN:ON"));  // a failure is only traced
  // Recorded even when the green command failed, so a later Resume sends it again.
  dc.led_memory[1] = {true, kGreenOnPacket};
}

// Replays led_memory over LEDs that were just switched off, skipping slots not marked valid. The
// first failure ends the replay, but the slots stay as they are for the next resume.
void Resume(DEVICE_CONTEXT& dc) {
  ResetDevice(dc);
  if (!Command(dc, kLedsOffPacket, "CONTROL_PILOT_LED:BOTH:OFF")) return;
  for (const LedMemory& memory : dc.led_memory) {
    if (!memory.valid) continue;
    std::array<std::uint8_t, kInternalReplySize> reply{};
    std::uint8_t status = 0;
    const NtStatus result = K7Command(dc, memory.packet, reply, &status);
    if (!platform::NtSuccess(result)) {
      Trace("K7Command (CONTROL_PILOT_LED:0x%02X:0x%02X) failed - 0x%08X\n", memory.packet[2], memory.packet[3],
            result);
      return;
    }
  }
}

void PowerDown(DEVICE_CONTEXT& dc) {
  if (!Command(dc, kLedsOffPacket, "CONTROL_PILOT_LED:BOTH:OFF")) return;
  static_cast<void>(Command(dc, kBuzzerStopPacket, "CONTROL_BUZZER:STOP"));
}

}  // namespace

// Both events must be in the context before the thread starts, because its body waits on
// operation_request at once. The request event resets itself on each wake-up; the end event stays
// set for all waiters until the next request clears it.
NtStatus CreatePilotLEDThread(DEVICE_CONTEXT& dc) {
  auto request = platform::Event::Create(platform::EventReset::kAuto, false);
  auto end = platform::Event::Create(platform::EventReset::kManual, false);
  if (!request || !end) return platform::kStatusInsufficientResources;
  dc.operation_request = std::move(*request);
  dc.kePLOpEnd = std::move(*end);
  auto thread = platform::Thread::Start([&dc] { return PilotLEDThreadFunc(dc); });
  if (!thread) {
    Trace("PsCreateSystemThread failed - 0x%08X\n", platform::kStatusInsufficientResources);
    return platform::kStatusInsufficientResources;
  }
  dc.pktPLThread = std::move(*thread);
  return platform::kStatusSuccess;
}

// The number and the counter are stored before the request event is set, so the woken thread finds
// them. If the counter goes from 1 to 2 while operation 1 runs, the thread compares 1 with 2,
// leaves the end event clear and loops for the newer one. Requests made before the thread reads
// the number collapse into the latest.
void RunPilotLEDThread(DEVICE_CONTEXT& dc, int operation) {
  std::lock_guard handover(dc.operation_handover);
  dc.fnPLThreadOp = operation;
  ++dc.operations_requested;
  dc.kePLOpEnd->Reset();
  dc.operation_request->Set();
}

void ReleasePilotLEDThread(DEVICE_CONTEXT& dc) {
  if (!dc.pktPLThread) {
    Trace("pDC->pktPLThread == NULL\n");
    return;
  }
  RunPilotLEDThread(dc, kPilotLedEnd);
  // The thread holds a reference to dc, so returning before it has ended would let it use a
  // released context.
  do {
    Trace("Waiting for PilotLEDThreadFunc Exit... (Timeout=%d msec)\n", static_cast<int>(kReleaseWaitMs));
  } while (dc.pktPLThread->Wait(kReleaseWaitMs) != platform::WaitResult::kSignalled);
  dc.pktPLThread.reset();
}

std::uint32_t PilotLEDThreadFunc(DEVICE_CONTEXT& dc) {
  TraceScope scope("PilotLEDThreadFunc");
  for (;;) {
    static_cast<void>(dc.operation_request->Wait(platform::kInfinite));
    // Taken after the wait, so an idle thread doesn't block control requests, and held until the
    // end event has been dealt with.
    DeviceMutexHold hold(*dc.device_mutex);
    int operation = kPilotLedEnd;
    std::uint64_t handed_over = 0;
    {
      std::lock_guard handover(dc.operation_handover);
      operation = dc.fnPLThreadOp;
      handed_over = dc.operations_requested;
    }
    switch (operation) {
      case kPilotLedEnd:
        // Set without comparing counters, as no later operation will run and waiters must still
        // wake.
        dc.kePLOpEnd->Set();
        return 0;
      case kPilotLedFirstPowerUp: FirstPowerUp(dc); break;
      case kPilotLedResume: Resume(dc); break;
      case kPilotLedPowerDown: PowerDown(dc); break;
      // An unknown number still reaches the end-event step below, so nobody is left waiting for
      // it.
      default: Trace("pDC->fnPLThreadOp(= %d) is invalid\n", operation); break;
    }
    std::lock_guard handover(dc.operation_handover);
    // A newer operation waits in the request event: the end comes after it.
    if (handed_over == dc.operations_requested) dc.kePLOpEnd->Set();
  }
}

}  // namespace torven::drivers::ntvcap64
