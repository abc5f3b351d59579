/*
 * Loads the driver, attaches it to new devices and controls who may hold the single handle.
 * DriverEntry stores the service key path in the driver extension and fills the dispatch table;
 * AddDevice later reads the debug level through that path and builds the device extension the
 * other routines share. Create and close count the handle under the state lock and move the device
 * between full and idle power, keeping clear of the pilot-LED thread's transfers. The handle count
 * and the opened flag are separate: the count admits or refuses an open, while the flag tells the
 * power code whether the LED may be touched.
 */
#include "drivers/ntvcap/ntvcap_driver.h"

#include <cstring>

#include "drivers/ntvcap/device_extension.h"
#include "drivers/ntvcap/driver_traces.h"
#include "drivers/ntvcap/io_control.h"
#include "drivers/ntvcap/irp_handling.h"
#include "drivers/ntvcap/pilot_led_thread.h"
#include "drivers/ntvcap/pnp.h"
#include "drivers/ntvcap/power.h"

namespace torven::drivers::ntvcap {
namespace {

using platform::NtStatus;

// Create waits for a running pilot-LED operation in steps of this long.
constexpr std::uint32_t kLedWaitStepMs = 200;

// The stored copy has no terminator, so the string's length comes from the buffer.
std::string RegistryPath(const DRIVER_EXTENSION& driver) {
  const std::span<const std::uint8_t> bytes = driver.registry_path.Bytes();
  return {bytes.begin(), bytes.end()};
}

// Opens the one handle: the device must be started, the open must name the
// device itself, and no other handle may be open.
NtStatus OpenHandle(DEVICE_EXTENSION& ext, const std::string& file_name) {
  // Decided under the lock but acted on after it, because the set-power path takes the same lock
  // and the request is waited for.
  bool power_up = false;
  {
    std::lock_guard lock(ext.state_lock);
    if (ext.pnp_state != PnpState::kStarted) return platform::kStatusDeletePending;
    if (!file_name.empty()) {
      DbgTrace(kTraceWarning, "Create of \"%s\" refused: pipes are not opened by name\n", file_name.c_str());
      return platform::kStatusInvalidParameter;
    }
    if (ext.open_device_count > 0) return platform::kStatusInvalidParameter;
    // Raised under the same lock as the check above, so of two creates arriving together one is
    // refused.
    ++ext.open_device_count;
    power_up = ext.device_power != wdm::DevicePowerState::kD0;
  }
  if (power_up) static_cast<void>(RequestDevicePower(ext, wdm::DevicePowerState::kD0, true));
  // The power-up's LED operation runs before the opener's own transfers.
  WaitForLedOperation(ext, kLedWaitStepMs);
  std::lock_guard lock(ext.state_lock);
  // Set last, since the power-up's set-power handling reads this flag and lights the LED only
  // while it is false; the wait above lets that operation finish.
  ext.opened = true;
  return platform::kStatusSuccess;
}

NtStatus DispatchCreate(wdm::DeviceObject& device, wdm::Irp& irp) {
  TraceScope trace("NtvCapCreate");
  DEVICE_EXTENSION& ext = Extension(device);
  IoIncrement(ext);
  // An operation already running is let finish before the open is even judged; OpenHandle waits
  // again for one its own power-up may start.
  WaitForLedOperation(ext, kLedWaitStepMs);
  const NtStatus status = CompleteRequest(irp, OpenHandle(ext, irp.FileName()));
  IoDecrement(ext);
  return status;
}

NtStatus DispatchClose(wdm::DeviceObject& device, wdm::Irp& irp) {
  TraceScope trace("NtvCapClose");
  DEVICE_EXTENSION& ext = Extension(device);
  IoIncrement(ext);
  wdm::DevicePowerState idle = wdm::DevicePowerState::kD0;
  {
    std::lock_guard lock(ext.state_lock);
    // Never taken below zero, which would let a later open pass beside an existing handle.
    if (ext.open_device_count > 0) --ext.open_device_count;
    idle = ext.idle_power;
  }
  CompleteRequest(irp, platform::kStatusSuccess);
  // An idle state of D0 means there is no suitable lower state, so the device stays at full power.
  // The request is not waited for, as the close has already been completed.
  if (idle != wdm::DevicePowerState::kD0) static_cast<void>(RequestDevicePower(ext, idle, false));
  {
    std::lock_guard lock(ext.state_lock);
    ext.opened = false;
  }
  IoDecrement(ext);
  return platform::kStatusSuccess;
}

NtStatus DispatchSystemControl(wdm::DeviceObject& device, wdm::Irp& irp) {
  DEVICE_EXTENSION& ext = Extension(device);
  IoIncrement(ext);
  const NtStatus status = PassDown(ext, irp);
  IoDecrement(ext);
  return status;
}

// Sends an IRP of its own to the lower device, which fills the capabilities in the extension
// directly. A failure is only traced and does not stop the device from being added.
void QueryCapabilities(DEVICE_EXTENSION& ext) {
  std::shared_ptr<wdm::Irp> irp = wdm::Irp::Allocate(wdm::MajorFunction::kPnp);
  NtStatus status = platform::kStatusInsufficientResources;
  if (irp) {
    irp->SetPnp(wdm::PnpMinor::kQueryCapabilities);
    irp->SetCapabilities(&ext.capabilities);
    status = wdm::CallDriverAndWait(*ext.lower, *irp, platform::kInfinite);
  }
  if (!platform::NtSuccess(status)) DbgTrace(kTraceError, "Query capabilities failed - 0x%08X\n", status);
  ext.idle_power = IdlePowerState(ext.capabilities);
}

// Initialises the extension of a device object just attached; false when
// its events cannot be made.
bool InitialiseExtension(DEVICE_EXTENSION& ext) {
  // Set from the start because the count begins at 1, the idle value; the remove event starts
  // clear because the count has not reached 0.
  auto stop = platform::Event::Create(platform::EventReset::kManual, true);
  auto remove = platform::Event::Create(platform::EventReset::kManual, false);
  if (!stop || !remove) return false;
  ext.stop_event = std::move(*stop);
  ext.remove_event = std::move(*remove);
  QueryCapabilities(ext);
  return true;
}

NtStatus AddDevice(wdm::DriverObject& driver, wdm::DeviceObject& physical_device) {
  TraceScope trace("NtvCapAddDevice");
  DRIVER_EXTENSION* driver_extension = driver.Extension<DRIVER_EXTENSION>(kDriverExtensionKey);
  wdm::DeviceObject* device = nullptr;
  if (const NtStatus status = wdm::IoCreateDevice<DEVICE_EXTENSION>(driver, wdm::DeviceType::kUnknown, &device);
      !platform::NtSuccess(status)) {
    return status;
  }
  DEVICE_EXTENSION& ext = Extension(*device);
  ext.pdo = &physical_device;
  ext.driver = driver_extension;
  // Must come before InitialiseExtension, whose capabilities query is sent to the lower device.
  ext.lower = wdm::IoAttachDeviceToDeviceStack(*device, physical_device);
  if (ext.lower == nullptr) {
    wdm::IoDeleteDevice(*device);
    return platform::kStatusNoSuchDevice;
  }
  if (!InitialiseExtension(ext)) {
    // Undone in reverse order: detach from the stack first, then delete the object that holds the
    // extension.
    wdm::IoDetachDevice(*ext.lower);
    wdm::IoDeleteDevice(*device);
    return platform::kStatusInsufficientResources;
  }
  device->flags |= wdm::kDoPowerPagable | wdm::kDoDirectIo;
  // Cleared once the extension is ready, since Windows refuses opens while this flag is set.
  device->flags &= ~wdm::kDoDeviceInitializing;
  const std::uint32_t level =
      wdm::QueryRegistryDword(RegistryPath(*driver_extension), "DebugInfo").value_or(kDefaultDebugLevel);
  SetTraceLevel(level);
  // Reached only by a successful add; Remove takes the same count back.
  driver_extension->device_count.fetch_add(1);
  return platform::kStatusSuccess;
}

void Unload(wdm::DriverObject& driver) {
  TraceScope trace("NtvCapUnload");
  if (DRIVER_EXTENSION* extension = driver.Extension<DRIVER_EXTENSION>(kDriverExtensionKey)) {
    extension->registry_path = wdm::PoolBuffer();
  }
}

void Dispatch(wdm::DriverObject& driver, wdm::MajorFunction major, wdm::DispatchRoutine routine) {
  driver.major_function[static_cast<std::size_t>(major)] = std::move(routine);
}

}  // namespace

NtStatus DriverEntry(wdm::DriverObject* driver, const std::string* registry_path) {
  TraceScope trace("DriverEntry");
  DRIVER_EXTENSION* extension = driver->Extension<DRIVER_EXTENSION>(kDriverExtensionKey);
  if (extension == nullptr) extension = driver->CreateExtension<DRIVER_EXTENSION>(kDriverExtensionKey);
  if (extension == nullptr) return platform::kStatusInsufficientResources;
  // Copied into a local buffer first, so a failed allocation leaves a reused extension's old path
  // in place.
  wdm::PoolBuffer copy = wdm::PoolBuffer::Allocate(registry_path->size(), kPoolTag);
  if (!copy) return platform::kStatusInsufficientResources;
  std::memcpy(copy.Bytes().data(), registry_path->data(), registry_path->size());
  extension->registry_path = std::move(copy);

  Dispatch(*driver, wdm::MajorFunction::kCreate, DispatchCreate);
  Dispatch(*driver, wdm::MajorFunction::kClose, DispatchClose);
  Dispatch(*driver, wdm::MajorFunction::kDeviceControl, DispatchDeviceControl);
  Dispatch(*driver, wdm::MajorFunction::kPower, DispatchPower);
  Dispatch(*driver, wdm::MajorFunction::kSystemControl, DispatchSystemControl);
  Dispatch(*driver, wdm::MajorFunction::kPnp, DispatchPnp);
  driver->add_device = AddDevice;
  driver->start_io = StartIo;
  driver->unload = Unload;
  return platform::kStatusSuccess;
}

}  // namespace torven::drivers::ntvcap
