/*
 * Drives the device through its Plug and Play states and builds or tears down what each state
 * needs. DispatchPnp counts the request, routes it by minor code and counts it out again, except
 * for remove, which does its own counting. State changes go through MoveTo or MoveIf under the
 * state lock, and the state left behind decides whether there is anything to stop. Teardown ends
 * the LED thread before the pipes it uses, and removal waits for the outstanding count to reach
 * zero before deleting the device.
 */
#include "drivers/ntvcap/pnp.h"

#include "drivers/ntvcap/driver_traces.h"
#include "drivers/ntvcap/io_control.h"
#include "drivers/ntvcap/irp_handling.h"
#include "drivers/ntvcap/pilot_led_thread.h"
#include "drivers/ntvcap/usb_requests.h"

namespace torven::drivers::ntvcap {
namespace {

using platform::NtStatus;

// The device holds its configuration and pilot-LED thread in these states.
bool Configured(PnpState state) {
  return state == PnpState::kStarted || state == PnpState::kStopPending || state == PnpState::kRemovePending;
}

// Moves to `next` and gives the state it left.
PnpState MoveTo(DEVICE_EXTENSION& ext, PnpState next) {
  std::lock_guard lock(ext.state_lock);
  // The old state lets one caller alone do the teardown: after a surprise removal, the later
  // remove finds kSurpriseRemoved, which is not a configured state, and does not stop the device
  // twice.
  const PnpState previous = ext.pnp_state;
  SetPnpState(ext, next);
  return previous;
}

// Moves from `from` to `to`; false (and no move) when in another state.
bool MoveIf(DEVICE_EXTENSION& ext, PnpState from, PnpState to) {
  std::lock_guard lock(ext.state_lock);
  if (ext.pnp_state != from) return false;
  SetPnpState(ext, to);
  return true;
}

NtStatus EnableInterface(DEVICE_EXTENSION& ext) {
  // Registered once per device; a restart after a stop only enables the known interface name
  // again.
  if (!ext.interface_registered) {
    if (!platform::NtSuccess(wdm::IoRegisterDeviceInterface(*ext.pdo, sensor::GUID_DEVINTERFACE_SENSOR_WDM,
                                                             &ext.interface_name))) {
      return platform::kStatusNoSuchDevice;
    }
    ext.interface_registered = true;
  }
  if (!platform::NtSuccess(wdm::IoSetDeviceInterfaceState(ext.interface_name, true))) {
    return platform::kStatusNoSuchDevice;
  }
  return platform::kStatusSuccess;
}

NtStatus StartDevice(DEVICE_EXTENSION& ext) {
  TraceScope trace("StartDevice");
  // Comes first because the device's bcdDevice value decides below whether the interface is
  // offered.
  if (const NtStatus status = ReadDeviceDescriptor(ext); !platform::NtSuccess(status)) return status;
  {
    std::lock_guard lock(ext.state_lock);
    // Set before the interface is enabled, since an open may follow at once and OpenHandle refuses
    // any state but kStarted.
    SetPnpState(ext, PnpState::kStarted);
    ext.device_power = wdm::DevicePowerState::kD0;  // a started device works at full power
  }
  if (ext.bcd_device <= sensor::kWdmLastBcdDevice) {
    if (const NtStatus status = EnableInterface(ext); !platform::NtSuccess(status)) return status;
  } else {
    // Such a device is still configured and gets its LED thread; it just cannot be found through
    // the interface.
    DbgTrace(kTraceState, "bcdDevice 0x%04X: no interface\n", ext.bcd_device);
  }
  if (const NtStatus status = ConfigureDevice(ext); !platform::NtSuccess(status)) {
    DbgTrace(kTraceError, "ConfigureDevice failed - 0x%08X\n", status);
    return status;
  }
  return StartPilotLedThread(ext, LedOperation::kGreenOn);
}

// Stops what a started device runs: the thread first (it uses the pipes and
// the scratch buffer), then the pipes and the configuration.
void StopDevice(DEVICE_EXTENSION& ext, bool deselect) {
  StopPilotLedThread(ext);
  AbortPipes(ext);
  DeconfigureDevice(ext, deselect);
}

// Passes the IRP down with success: this driver has nothing against it.
NtStatus Succeed(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  irp.SetStatus(platform::kStatusSuccess);
  return PassDown(ext, irp);
}

NtStatus QueryRemove(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  // The state moves first, so new creates are refused while the requests already counted drain. A
  // device that was not started has nothing to wait for.
  if (MoveIf(ext, PnpState::kStarted, PnpState::kRemovePending)) {
    // Wait until this request is the only one outstanding.
    IoDecrement(ext);
    static_cast<void>(ext.stop_event->Wait(platform::kInfinite));
    // Counted in again because DispatchPnp counts it out on return.
    IoIncrement(ext);
  }
  return Succeed(ext, irp);
}

NtStatus SurpriseRemoval(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  // The device has physically gone, so its configuration is dropped without deselecting it.
  if (Configured(MoveTo(ext, PnpState::kSurpriseRemoved))) StopDevice(ext, false);
  const NtStatus status = Succeed(ext, irp);
  CompleteWaitRequests(ext);
  return status;
}

// Ends the device: the request itself and the device's own count are
// dropped here, so the caller does not count it out again.
NtStatus Remove(wdm::DeviceObject& device, DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  if (Configured(MoveTo(ext, PnpState::kRemoved))) StopDevice(ext, true);
  const NtStatus status = Succeed(ext, irp);
  // With nothing else running the count goes from 2 to 0 and the wait passes at once; with one
  // request left it stays at 1 until that request's own decrement sets the remove event.
  IoDecrement(ext);
  IoDecrement(ext);
  static_cast<void>(ext.remove_event->Wait(platform::kInfinite));
  // Finds no thread, and returns, when StopDevice has already ended it.
  StopPilotLedThread(ext);
  if (ext.interface_registered) static_cast<void>(wdm::IoSetDeviceInterfaceState(ext.interface_name, false));
  CompleteWaitRequests(ext);
  // Must precede the deletion, as the extension that holds this pointer goes with the device
  // object. Nothing after IoDeleteDevice may use the extension; the status is a local copy.
  ext.driver->device_count.fetch_sub(1);
  wdm::IoDetachDevice(*ext.lower);
  wdm::IoDeleteDevice(device);
  return status;
}

NtStatus QueryCapabilities(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  const NtStatus status = PassDownAndWait(ext, irp);
  // Set on the way back up, because the lower drivers fill the structure and could overwrite a
  // value put there earlier.
  if (platform::NtSuccess(status) && irp.Capabilities() != nullptr) irp.Capabilities()->surprise_removal_ok = true;
  return CompleteRequest(irp, status);
}

NtStatus Start(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  // The lower drivers must have started before StartDevice can send the device any requests. If
  // they fail, their status completes the IRP and nothing is set up here.
  NtStatus status = PassDownAndWait(ext, irp);
  if (platform::NtSuccess(status)) status = StartDevice(ext);
  return CompleteRequest(irp, status);
}

NtStatus Stop(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  if (Configured(MoveTo(ext, PnpState::kStopped))) StopDevice(ext, true);
  return Succeed(ext, irp);
}

}  // namespace

NtStatus DispatchPnp(wdm::DeviceObject& device, wdm::Irp& irp) {
  TraceScope trace("NtvCapDispatchPnP");
  DEVICE_EXTENSION& ext = Extension(device);
  IoIncrement(ext);
  NtStatus status = platform::kStatusSuccess;
  switch (irp.Pnp()) {
    case wdm::PnpMinor::kStartDevice:
      status = Start(ext, irp);
      break;
    case wdm::PnpMinor::kQueryRemoveDevice:
      status = QueryRemove(ext, irp);
      break;
    case wdm::PnpMinor::kCancelRemoveDevice:
      // A cancel without a matching query finds another state, changes nothing and is still passed
      // down with success.
      static_cast<void>(MoveIf(ext, PnpState::kRemovePending, PnpState::kStarted));
      status = Succeed(ext, irp);
      break;
    case wdm::PnpMinor::kQueryStopDevice:
      static_cast<void>(MoveIf(ext, PnpState::kStarted, PnpState::kStopPending));
      status = Succeed(ext, irp);
      break;
    case wdm::PnpMinor::kCancelStopDevice:
      static_cast<void>(MoveIf(ext, PnpState::kStopPending, PnpState::kStarted));
      status = Succeed(ext, irp);
      break;
    case wdm::PnpMinor::kStopDevice:
      status = Stop(ext, irp);
      break;
    case wdm::PnpMinor::kSurpriseRemoval:
      status = SurpriseRemoval(ext, irp);
      break;
    case wdm::PnpMinor::kRemoveDevice:
      // Returns directly: both counts are already dropped and the extension no longer exists.
      return Remove(device, ext, irp);
    case wdm::PnpMinor::kQueryCapabilities:
      status = QueryCapabilities(ext, irp);
      break;
    default:
      status = PassDown(ext, irp);
      break;
  }
  IoDecrement(ext);
  return status;
}

}  // namespace torven::drivers::ntvcap
