// The pilot-LED thread: a system thread per started device that owns the
// sensor's green pilot LED while no handle is open. Before each operation it
// resets the sensor; operation kGreenOn lights the green LED (start, return
// to full power), kGreenOff turns it off (before the system sleeps). Reply
// status bytes are not judged; a failed transfer ends the thread.
//
// Hand-over: the requester clears the done event, sets the operation and
// sets the request event; the thread sets the done event once the operation
// has run (and when it ends).
#pragma once

#include "drivers/ntvcap/device_extension.h"
#include "platform/nt_status.h"

namespace torven::drivers::ntvcap {

// Makes the events and the scratch buffer (once per device) and starts the
// thread with `first`. STATUS_INSUFFICIENT_RESOURCES when any cannot be made.
platform::NtStatus StartPilotLedThread(DEVICE_EXTENSION& ext, LedOperation first);

// Hands `operation` to the thread; with `wait`, returns once it has run (or
// the thread has ended).
void RunLedOperation(DEVICE_EXTENSION& ext, LedOperation operation, bool wait);

// Waits while an operation is running, looking every `step_ms`.
void WaitForLedOperation(DEVICE_EXTENSION& ext, std::uint32_t step_ms);

// Ends the thread and waits for its end, however long its transfers take
// (each is bounded by the transfer time-out): nothing it uses may be freed
// before. Does nothing without a thread.
void StopPilotLedThread(DEVICE_EXTENSION& ext);

}  // namespace torven::drivers::ntvcap
