// The one export of NtvCap.dll: its DriverEntry, which the WDM stand-in
// resolves when it loads the driver.
#include "drivers/ntvcap/ntvcap_driver.h"

extern "C" __attribute__((visibility("default"))) torven::platform::NtStatus DriverEntry(
    torven::platform::wdm::DriverObject* driver, const std::string* registry_path) {
  return torven::drivers::ntvcap::DriverEntry(driver, registry_path);
}
