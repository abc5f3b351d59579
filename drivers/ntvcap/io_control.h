// NtvCap's I/O controls (METHOD_BUFFERED: the input arrives in the system
// buffer and the output is written there): raw pipe transfers queued for
// StartIo, the pending wait-event list, device ids, version and driver
// info. Requests that cannot be served fail: a removed device refuses every
// code, a request without buffers gets STATUS_BUFFER_TOO_SMALL, reserved and
// unknown codes STATUS_INVALID_PARAMETER.
#pragma once

#include "drivers/ntvcap/device_extension.h"
#include "platform/nt_status.h"

namespace torven::drivers::ntvcap {

platform::NtStatus DispatchDeviceControl(wdm::DeviceObject& device, wdm::Irp& irp);

// Runs one queued pipe transfer, then starts the next.
void StartIo(wdm::DeviceObject& device, wdm::Irp& irp);

// Completes every waiting IOCTL_SENSOR_WAIT_EVENT request with success and
// no data (the device has gone).
void CompleteWaitRequests(DEVICE_EXTENSION& ext);

}  // namespace torven::drivers::ntvcap
