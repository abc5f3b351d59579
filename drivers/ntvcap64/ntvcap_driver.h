// NtvCap64, the framework-based driver of the K-7 sensor module, as a driver
// core over the driver framework stand-in. It exposes the device interface
// GUID_DEVINTERFACE_SENSOR_KMDF and serves the sensor's control codes: raw
// pipe reads and writes, device ids, driver version, the last-error record
// and whole sensor command transactions (io_control.h). A pilot-LED thread
// per device owns the LEDs and the buzzer across power transitions
// (pilot_led_thread.h).
//
// Device life cycle: added (context and interface exist) -> prepared (USB
// target, pipes, device mutex, thread running; requests wait for the first
// power-up operation) -> in D0 (requests served) <-> leaving D0 (power-down
// operation; requests wait behind it) -> released (thread ended). The LED
// memory lives as long as the device object, so it survives sleep.
#pragma once

#include "platform/driver_framework.h"
#include "platform/guid.h"

namespace torven::drivers::ntvcap64 {

// The driver's event-tracing provider.
inline constexpr platform::Guid kTraceProviderId{
    0x69CD60E3, 0x430F, 0x4DA4, {0xB1, 0xB3, 0xE3, 0xBD, 0xAF, 0x94, 0x58, 0x75}};

// Registers the trace provider and creates the driver object with its
// device-add callback (NtvCap64.dll exports it as "DriverEntry").
platform::NtStatus DriverEntry(platform::wdf::Driver* driver);

}  // namespace torven::drivers::ntvcap64
