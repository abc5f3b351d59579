// The one export of NtvCap64.dll: its DriverEntry, which the device manager
// resolves when it loads the driver.
#include "drivers/ntvcap64/ntvcap_driver.h"

extern "C" __attribute__((visibility("default"))) torven::platform::NtStatus DriverEntry(
    torven::platform::wdf::Driver* driver) {
  return torven::drivers::ntvcap64::DriverEntry(driver);
}
