// The pilot-LED thread: a system thread per device that owns the sensor's
// LEDs and buzzer across power transitions. It runs one operation at a
// time, each under the device mutex: on the first power-up it resets the
// sensor and lights the green LED, on a resume it resets the device and
// restores the LED memory, before a power-down it turns the LEDs and the
// buzzer off.
//
// Hand-over: the requester sets the operation, clears the operation end
// event and sets the request event; the thread sets the end event once the
// latest requested operation has run (an operation requested while another
// runs is run next, and only then is the end signalled). Control requests
// wait for the end event before they take the device mutex, so a pending
// operation always runs first.
#pragma once

#include "drivers/ntvcap64/device_context.h"
#include "platform/nt_status.h"

namespace torven::drivers::ntvcap64 {

// Makes the two events and starts the thread (idle until the first
// operation). STATUS_INSUFFICIENT_RESOURCES when any of them cannot be made.
platform::NtStatus CreatePilotLEDThread(DEVICE_CONTEXT& dc);

// Hands `operation` to the thread without waiting.
void RunPilotLEDThread(DEVICE_CONTEXT& dc, int operation);

// Ends the thread and waits for its end (its operations are bounded by the
// transfer time-outs), tracing each 3 seconds it keeps running; nothing it
// uses is freed before. Traces and returns when there is no thread.
void ReleasePilotLEDThread(DEVICE_CONTEXT& dc);

// The thread's body.
std::uint32_t PilotLEDThreadFunc(DEVICE_CONTEXT& dc);

}  // namespace torven::drivers::ntvcap64
