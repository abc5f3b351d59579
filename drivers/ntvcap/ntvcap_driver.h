// NtvCap: the WDM function driver of the K-7 sensor module over the WDM
// stand-in (platform/driver_wdm.h). It registers GUID_DEVINTERFACE_SENSOR_WDM
// when a device with bcdDevice 0x0000..0x000F starts, admits one open handle
// at a time, moves raw bytes on the sensor's bulk pipes through StartIo
// (each transfer waited for 3 seconds, then cancelled), keeps wait-event
// requests pending until the device goes, answers the device ids, version
// and driver info, owns the green pilot LED while no handle is open and
// lowers the device's power while none is.
//
// Safety beyond the original driver: creates that name something inside the
// device (pipe opens) are refused, as they would reset the pipes under the
// opener's transfers and escape the one-handle rule; reserved codes and
// buffer-less requests fail instead of succeeding with no data; stop and
// remove wait for the pilot-LED thread's end before they free what it uses;
// wait-wake completes through a completion routine.
#pragma once

#include <string>

#include "platform/driver_wdm.h"
#include "platform/nt_status.h"

namespace torven::drivers::ntvcap {

// Keeps a copy of the service key path in the driver-object extension (an
// existing extension is reused) and fills in the dispatch table.
// STATUS_INSUFFICIENT_RESOURCES when the copy cannot be made.
platform::NtStatus DriverEntry(platform::wdm::DriverObject* driver, const std::string* registry_path);

}  // namespace torven::drivers::ntvcap
