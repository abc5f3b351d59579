// How NtvCap's routines end or pass on the IRPs they get, and the
// outstanding-request count that lets remove wait until every request is
// done (and query remove until only itself is left).
#pragma once

#include <cstddef>

#include "drivers/ntvcap/device_extension.h"
#include "platform/nt_status.h"

namespace torven::drivers::ntvcap {

// Counts one request in / out. The count starts at 1 (the device's own);
// the stop event is set while it is 1, the remove event once it reaches 0.
void IoIncrement(DEVICE_EXTENSION& ext);
void IoDecrement(DEVICE_EXTENSION& ext);

// Completes `irp` with `status` and `information`; returns the status.
platform::NtStatus CompleteRequest(wdm::Irp& irp, platform::NtStatus status, std::size_t information = 0);

// Passes `irp` to the device below, as it is.
platform::NtStatus PassDown(DEVICE_EXTENSION& ext, wdm::Irp& irp);

// Passes `irp` down and waits until the lower drivers have completed it;
// the IRP is then ours again (the caller completes it).
platform::NtStatus PassDownAndWait(DEVICE_EXTENSION& ext, wdm::Irp& irp);

}  // namespace torven::drivers::ntvcap
