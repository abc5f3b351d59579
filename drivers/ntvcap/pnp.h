// NtvCap's Plug and Play handling: start (descriptors, the bcdDevice rule
// for the interface, configuration, pilot-LED thread), the orderly query /
// cancel / stop requests, surprise removal and removal (which wait for the
// outstanding requests and complete the waiting wait-event requests).
#pragma once

#include "drivers/ntvcap/device_extension.h"
#include "platform/nt_status.h"

namespace torven::drivers::ntvcap {

platform::NtStatus DispatchPnp(wdm::DeviceObject& device, wdm::Irp& irp);

}  // namespace torven::drivers::ntvcap
