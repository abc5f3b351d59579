/*
 * Handles power IRPs and decides how deep the device sleeps when no handle is open. A system power
 * IRP is turned into a device power request and held until that completes; the device IRP then
 * records the new state and may relight the pilot LED. The recorded state, the idle state and the
 * opened flag are shared with create and close under the state lock. Requests for a new device
 * state go through RequestDevicePower or straight to PoRequestPowerIrp, and come back to
 * DispatchPower as set-power IRPs.
 */
#include "drivers/ntvcap/power.h"

#include "drivers/ntvcap/driver_traces.h"
#include "drivers/ntvcap/irp_handling.h"
#include "drivers/ntvcap/pilot_led_thread.h"

namespace torven::drivers::ntvcap {
namespace {

using platform::NtStatus;
using wdm::DevicePowerState;

NtStatus SetDevicePower(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  const DevicePowerState state = irp.PowerParams().device_state;
  DbgTrace(kTraceState, "Set device power: %s\n", DevicePowerStateName(state));
  // Powering down is recorded before the IRP goes to the lower drivers; powering up is recorded
  // only in the completion routine, once they have finished.
  if (state != DevicePowerState::kD0) {
    {
      std::lock_guard lock(ext.state_lock);
      ext.device_power = state;
    }
    return PassDown(ext, irp);
  }
  bool light = false;
  {
    std::lock_guard lock(ext.state_lock);
    light = !ext.opened;
  }
  wdm::IoSetCompletionRoutine(irp, [&ext, light](wdm::DeviceObject&, wdm::Irp&) {
    {
      std::lock_guard lock(ext.state_lock);
      ext.device_power = DevicePowerState::kD0;
    }
    // Not waited for, since a completion routine must not block on USB transfers.
    if (light) RunLedOperation(ext, LedOperation::kGreenOn, false);
    return platform::kStatusSuccess;
  });
  return PassDown(ext, irp);
}

NtStatus SetSystemPower(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  const bool working = irp.PowerParams().system_state == wdm::SystemPowerState::kWorking;
  // Any system state other than working maps to D3; the intermediate device states are used only
  // for idling.
  const DevicePowerState target = working ? DevicePowerState::kD0 : DevicePowerState::kD3;
  bool opened = false;
  DevicePowerState current = DevicePowerState::kD0;
  {
    std::lock_guard lock(ext.state_lock);
    opened = ext.opened;
    current = ext.device_power;
  }
  // Run and waited for first, because the LED command needs a device that still has power. With a
  // handle open the LED is left alone.
  if (target == DevicePowerState::kD3 && !opened) RunLedOperation(ext, LedOperation::kGreenOff, true);
  if (target == current) return PassDown(ext, irp);
  // The system IRP goes down once the device IRP it asks for has completed.
  irp.MarkPending();
  // Keeps the IRP alive until the callback runs, which may be after this routine has returned.
  std::shared_ptr<wdm::Irp> held = irp.Shared();
  const NtStatus requested = wdm::PoRequestPowerIrp(
      *ext.pdo, wdm::PowerMinor::kSetPower, target,
      [&ext, held](wdm::DeviceObject&, wdm::PowerMinor, wdm::PowerParameters, NtStatus) {
        static_cast<void>(PassDown(ext, *held));
      });
  if (!platform::NtSuccess(requested)) return PassDown(ext, irp);
  return platform::kStatusPending;
}

NtStatus WaitWake(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  DevicePowerState current = DevicePowerState::kD0;
  DevicePowerState wake = DevicePowerState::kUnspecified;
  {
    std::lock_guard lock(ext.state_lock);
    // From now on a close lowers the device to the state it can wake from, replacing the one
    // IdlePowerState chose.
    ext.idle_power = ext.capabilities.device_wake;
    wake = ext.capabilities.device_wake;
    current = ext.device_power;
  }
  if (current == DevicePowerState::kD0 || current < wake) {
    return CompleteRequest(irp, platform::kStatusInvalidDeviceState);
  }
  wdm::IoSetCompletionRoutine(irp, [&ext](wdm::DeviceObject&, wdm::Irp& woken) {
    // A successful wake leads to a request for full power; a cancelled or failed wait-wake leaves
    // the power as it is.
    if (platform::NtSuccess(woken.Status())) static_cast<void>(RequestDevicePower(ext, DevicePowerState::kD0, false));
    return platform::kStatusSuccess;
  });
  return PassDown(ext, irp);
}

}  // namespace

NtStatus DispatchPower(wdm::DeviceObject& device, wdm::Irp& irp) {
  TraceScope trace("NtvCapDispatchPower");
  DEVICE_EXTENSION& ext = Extension(device);
  IoIncrement(ext);
  NtStatus status = platform::kStatusSuccess;
  switch (irp.Power()) {
    case wdm::PowerMinor::kSetPower:
      status = irp.PowerParams().type == wdm::PowerType::kDevice ? SetDevicePower(ext, irp) : SetSystemPower(ext, irp);
      break;
    case wdm::PowerMinor::kWaitWake:
      status = WaitWake(ext, irp);
      break;
    default:
      status = PassDown(ext, irp);
      break;
  }
  IoDecrement(ext);
  return status;
}

// Searches from the deepest sleep state, S3, up to S1 for a mapped device state lighter than D3.
// If S3 maps to D3 and S2 to D2, the result is D2. With no such entry it gives D0, which
// DispatchClose takes as no power-down.
DevicePowerState IdlePowerState(const wdm::DeviceCapabilities& capabilities) {
  for (auto sleep = static_cast<std::size_t>(wdm::SystemPowerState::kSleeping3);
       sleep >= static_cast<std::size_t>(wdm::SystemPowerState::kSleeping1); --sleep) {
    const DevicePowerState mapped = capabilities.device_state[sleep];
    if (mapped != DevicePowerState::kUnspecified && mapped < DevicePowerState::kD3) return mapped;
  }
  return DevicePowerState::kD0;
}

NtStatus RequestDevicePower(DEVICE_EXTENSION& ext, DevicePowerState state, bool wait) {
  auto made = platform::Event::Create(platform::EventReset::kManual, false);
  if (!made) return platform::kStatusInsufficientResources;
  // Shared with the callback, which may run after this function has returned when `wait` is false.
  std::shared_ptr<platform::Event> done = std::move(*made);
  const NtStatus status = wdm::PoRequestPowerIrp(
      *ext.pdo, wdm::PowerMinor::kSetPower, state,
      [done](wdm::DeviceObject&, wdm::PowerMinor, wdm::PowerParameters, NtStatus) { done->Set(); });
  // Waits only for an accepted request, since a refused one gives no callback to rely on.
  if (platform::NtSuccess(status) && wait) static_cast<void>(done->Wait(platform::kInfinite));
  return status;
}

}  // namespace torven::drivers::ntvcap
