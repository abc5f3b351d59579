// NtvCap's power handling: device power IRPs (powering up lights the green
// LED when no handle is open, once the lower drivers are done), system power
// IRPs mapped to D0 (working) or D3 (anything else, after the LED went off
// when no handle is open), wait-wake (completed through a completion
// routine that brings the device back to D0), and the idle power state the
// device drops to while no handle is open.
#pragma once

#include "drivers/ntvcap/device_extension.h"
#include "platform/nt_status.h"

namespace torven::drivers::ntvcap {

platform::NtStatus DispatchPower(wdm::DeviceObject& device, wdm::Irp& irp);

// The device state the bus maps to the last of S1..S3 whose mapping is
// shallower than D3; D0 (the power is never lowered) when there is none.
wdm::DevicePowerState IdlePowerState(const wdm::DeviceCapabilities& capabilities);

// Asks for a device power IRP to `state`; with `wait`, returns once it has
// completed.
platform::NtStatus RequestDevicePower(DEVICE_EXTENSION& ext, wdm::DevicePowerState state, bool wait);

}  // namespace torven::drivers::ntvcap
