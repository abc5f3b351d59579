// DriverEntry, device add, hardware preparation and release, and the power
// callbacks of NtvCap64.
#include "drivers/ntvcap64/ntvcap_driver.h"

#include <memory>
#include <new>
#include <string>

#include "drivers/ntvcap64/device_context.h"
#include "drivers/ntvcap64/driver_traces.h"
#include "drivers/ntvcap64/io_control.h"
#include "drivers/ntvcap64/pilot_led_thread.h"
#include "platform/driver_trace.h"
#include "platform/text.h"
#include "sensor/sensor_device_interface.h"

namespace torven::drivers::ntvcap64 {
namespace {

using platform::NtStatus;
using platform::wdf::Device;
using platform::wdf::DevicePowerState;
using platform::wdf::Trace;

// The first is how long the device may sit idle before it can be powered down; the second limits
// how long leaving D0 waits for the LED operation.
constexpr std::uint32_t kIdleTimeoutMs = 10'000;
constexpr std::uint32_t kPowerDownWaitMs = 3000;

// Driver-wide state: the event provider, handed over by DriverEntry and released when the driver
// object is cleaned up.
struct DRIVER_CONTEXT {
  std::unique_ptr<platform::wdf::TraceProvider> provider;
};

DEVICE_CONTEXT& ContextOf(Device& device) { return *device.Context<DEVICE_CONTEXT>(); }

// The friendly name, else the description; an empty text when neither can
// be read.
std::u16string DeviceName(const Device& device) {
  std::u16string text;
  if (platform::NtSuccess(device.QueryProperty(platform::wdf::DeviceProperty::kFriendlyName, &text))) return text;
  if (platform::NtSuccess(device.QueryProperty(platform::wdf::DeviceProperty::kDeviceDescription, &text))) return text;
  return {};
}

std::u16string DeviceLocation(const Device& device) {
  std::u16string text;
  if (platform::NtSuccess(device.QueryProperty(platform::wdf::DeviceProperty::kLocationInformation, &text))) return text;
  return {};
}

// The one event a failed device add writes, when the provider is enabled.
void WriteAddFailureEvent(platform::wdf::Driver& driver, NtStatus status, const DEVICE_CONTEXT* dc) {
  // Gives up silently when there is no context, no provider or nobody listening, since the status
  // of the device add is reported anyway. dc may be null when the device could not be created;
  // name and location are then written as empty texts.
  const DRIVER_CONTEXT* context = driver.Context<DRIVER_CONTEXT>();
  if (context == nullptr || !context->provider || !context->provider->Enabled()) return;
  char head[64];
  std::snprintf(head, sizeof head, "NtvCapEvtDeviceAdd failed - 0x%08X", status);
  std::string event = head;
  event += "; device \"" + platform::text::Utf16ToUtf8Lossy(dc ? dc->name : u"") + "\"";
  event += " at \"" + platform::text::Utf16ToUtf8Lossy(dc ? dc->location : u"") + "\"";
  context->provider->WriteEvent(event);
}

// Selects the single-interface configuration and picks the two bulk pipes the driver works with by
// type, direction and endpoint address. Both must be found, because the request handlers use the
// pointers without a null check.
NtStatus SelectInterfaces(DEVICE_CONTEXT& dc) {
  NtStatus status = dc.usb_device->SelectConfigSingleInterface(&dc.usb_interface);
  if (!platform::NtSuccess(status)) {
    Trace("WdfUsbTargetDeviceSelectConfig failed - 0x%08X\n", status);
    return status;
  }
  // Cleared first, so a repeated preparation cannot keep a pipe of the earlier configuration.
  dc.bulk_in_pipe = nullptr;
  dc.bulk_out_pipe = nullptr;
  for (std::size_t index = 0; index < dc.usb_interface->ConfiguredPipeCount(); ++index) {
    platform::wdf::UsbTargetPipe* pipe = dc.usb_interface->ConfiguredPipe(index);
    // The framework otherwise rejects reads whose size is not a multiple of the maximum packet
    // size, and a sensor reply is read in pieces as small as one byte.
    pipe->SetNoMaximumPacketSizeCheck();
    const platform::wdf::UsbPipeInformation information = pipe->Information();
    if (information.type != platform::wdf::UsbPipeType::kBulk) continue;
    if (information.IsIn() && information.endpoint_address == sensor::kSensorBulkInEndpoint) {
      dc.bulk_in_pipe = pipe;
      Trace("BulkInput Pipe is 0x%p\n", static_cast<void*>(pipe));
    } else if (!information.IsIn() && information.endpoint_address == sensor::kSensorBulkOutEndpoint) {
      dc.bulk_out_pipe = pipe;
      Trace("BulkOutput Pipe is 0x%p\n", static_cast<void*>(pipe));
    }
  }
  if (dc.bulk_in_pipe != nullptr && dc.bulk_out_pipe != nullptr) return platform::kStatusSuccess;
  status = platform::kStatusInvalidDeviceState;
  Trace("Device is not configured properly - 0x%08X\n", status);
  return status;
}

// Lets the idle device suspend while the system is running, and gives it the default settings for
// waking the system. The wake settings are not tried when the idle settings fail.
NtStatus SetPowerPolicy(Device& device) {
  platform::wdf::IdleSettings idle;
  idle.usb_selective_suspend = true;
  idle.idle_timeout_ms = kIdleTimeoutMs;
  idle.dx_state = DevicePowerState::kMaximum;  // the framework chooses
  idle.user_control_allowed = true;
  idle.enabled = true;
  if (const NtStatus status = device.AssignS0IdleSettings(idle); !platform::NtSuccess(status)) return status;
  return device.AssignSxWakeSettings(platform::wdf::WakeSettings{});
}

// Gets the device ready before it enters D0: USB target, pipes, power policy, mutex and LED
// thread, in that order. The first failure ends the preparation and is returned to the framework.
NtStatus NtvCapEvtDevicePrepareHardware(Device& device) {
  TraceScope scope("NtvCapEvtDevicePrepareHardware");
  DEVICE_CONTEXT& dc = ContextOf(device);
  // The framework can prepare the same device again, for instance after its resources were
  // rebalanced; the USB target from the first time is then reused.
  if (dc.usb_device == nullptr) {
    if (const NtStatus status = platform::wdf::UsbTargetDevice::Create(device, &dc.usb_device);
        !platform::NtSuccess(status)) {
      Trace("WdfUsbTargetDeviceCreate failed - 0x%08X\n", status);
      return status;
    }
  }
  platform::wdf::UsbDeviceInformation information;
  if (const NtStatus status = dc.usb_device->RetrieveInformation(&information); !platform::NtSuccess(status)) {
    Trace("WdfUsbTargetDeviceRetrieveInformation failed - 0x%08X\n", status);
    return status;
  }
  dc.traits = information.traits;
  const bool remote_wake = (dc.traits & platform::wdf::kUsbTraitRemoteWakeCapable) != 0;
  Trace("IsDeviceHighSpeed : %s\n", TraceFlag((dc.traits & platform::wdf::kUsbTraitAtHighSpeed) != 0));
  Trace("IsDeviceSelfPowered: %s\n", TraceFlag((dc.traits & platform::wdf::kUsbTraitSelfPowered) != 0));
  Trace("IsDeviceRemoteWakeable : %s\n", TraceFlag(remote_wake));
  if (const NtStatus status = SelectInterfaces(dc); !platform::NtSuccess(status)) {
    Trace("SelectInterfaces failed - 0x%08X\n", status);
    return status;
  }
  // Suspending an idle USB device relies on its being able to signal a wake-up, so without that
  // trait no idle or wake settings are assigned.
  if (remote_wake) {
    if (const NtStatus status = SetPowerPolicy(device); !platform::NtSuccess(status)) {
      Trace("SetPowerPolicy failed - 0x%08X\n", status);
      return status;
    }
  }
  // Must exist before the LED thread is created, because that thread and the control requests take
  // turns under it.
  auto mutex = platform::Mutex::Create();
  if (!mutex) return platform::kStatusInsufficientResources;
  dc.device_mutex = std::move(*mutex);
  if (const NtStatus status = CreatePilotLEDThread(dc); !platform::NtSuccess(status)) {
    Trace("CreatePilotLEDThread failed - 0x%08X\n", status);
    return status;
  }
  return platform::kStatusSuccess;
}

NtStatus NtvCapEvtDeviceRleaseHardware(Device& device) {
  TraceScope scope("NtvCapEvtDeviceRleaseHardware");
  // Undoes only the thread part of the preparation; the USB target stays in the context for a
  // later one.
  ReleasePilotLEDThread(ContextOf(device));
  return platform::kStatusSuccess;
}

// Starts the LED operation for the new power state and returns without waiting for it. Control
// requests that arrive meanwhile wait on kePLOpEnd themselves.
NtStatus NtvCapEvtDeviceD0Entry(Device& device, DevicePowerState previous) {
  TraceScope scope("NtvCapEvtDeviceD0Entry", "coming from", previous);
  // On a first start the framework reports D3Final as the previous state, which selects the first
  // power-up; coming from D2 or D3, for example, is a resume.
  RunPilotLEDThread(ContextOf(device),
                    previous == DevicePowerState::kD3Final ? kPilotLedFirstPowerUp : kPilotLedResume);
  return platform::kStatusSuccess;
}

NtStatus NtvCapEvtDeviceD0Exit(Device& device, DevicePowerState target) {
  TraceScope scope("NtvCapEvtDeviceD0Exit", "moving to", target);
  if (target == DevicePowerState::kD3Final) return platform::kStatusSuccess;  // removal: the release ends the thread
  DEVICE_CONTEXT& dc = ContextOf(device);
  // The LED operation talks to the device, so it is started and waited for here, while the device
  // can still answer.
  RunPilotLEDThread(dc, kPilotLedPowerDown);
  // Bounded and with its result ignored: after 3 seconds the power-down goes on even if the LED
  // operation has not ended.
  static_cast<void>(dc.kePLOpEnd->Wait(kPowerDownWaitMs));
  return platform::kStatusSuccess;
}

// Creates the device object and everything that lasts as long as it does. The context pointer is
// handed out as soon as the device exists, so that NtvCapEvtDeviceAdd can name the device in its
// event when a later step fails.
NtStatus AddDevice(platform::wdf::DeviceInit& init, DEVICE_CONTEXT** context) {
  // Has to precede CreateDevice, since the callbacks are part of the settings the device is
  // created from.
  init.SetPnpPowerCallbacks({NtvCapEvtDevicePrepareHardware, NtvCapEvtDeviceRleaseHardware, NtvCapEvtDeviceD0Entry,
                             NtvCapEvtDeviceD0Exit});
  Device* device = nullptr;
  NtStatus status = init.CreateDevice(&device, context);
  if (!platform::NtSuccess(status)) {
    Trace("WdfDeviceCreate failed - 0x%08X\n", status);
    return status;
  }
  DEVICE_CONTEXT& dc = **context;
  // Read before the steps below that can fail, so their failure event can carry both texts.
  dc.name = DeviceName(*device);
  dc.location = DeviceLocation(*device);
  try {
    // Allocated once and at full size, so draining an oversized reply never depends on memory
    // being free at that moment. The exception is turned into a status because the framework
    // expects one from this callback.
    dc.reply_drain.resize(kReplyDrainSize);
  } catch (const std::bad_alloc&) {
    return platform::kStatusInsufficientResources;
  }
  device->SetSurpriseRemovalOk(true);
  // The queue comes before the device interface, so whoever finds the device through the interface
  // also finds its request handler in place.
  status = device->CreateDefaultQueue(NtvCapEvtIoDeviceControl);
  if (!platform::NtSuccess(status)) {
    Trace("WdfIoQueueCreate failed - 0x%08X\n", status);
    return status;
  }
  status = device->CreateDeviceInterface(sensor::GUID_DEVINTERFACE_SENSOR_KMDF);
  if (!platform::NtSuccess(status)) Trace("WdfDeviceCreateDeviceInterface failed - 0x%08X\n", status);
  return status;
}

NtStatus NtvCapEvtDeviceAdd(platform::wdf::Driver& driver, platform::wdf::DeviceInit& init) {
  TraceScope scope("NtvCapEvtDeviceAdd");
  DEVICE_CONTEXT* dc = nullptr;
  const NtStatus status = AddDevice(init, &dc);
  if (!platform::NtSuccess(status)) WriteAddFailureEvent(driver, status, dc);
  return status;
}

void NtvCapEvtDriverContextCleanup(platform::wdf::Driver& driver) {
  TraceScope scope("NtvCapEvtDriverContextCleanup");
  // Destroying the provider unregisters it, which has to happen before the driver is unloaded.
  if (DRIVER_CONTEXT* context = driver.Context<DRIVER_CONTEXT>()) context->provider.reset();
}

}  // namespace

// Creates the event provider before the driver object, so that running out of memory ends the load
// with nothing to undo. The allocation uses nothrow to get a null pointer that can be returned as
// a status.
NtStatus DriverEntry(platform::wdf::Driver* driver) {
  Trace("-->DriverEntry\n");
  Trace("*** Nortavi Solutions TORVEN Q410 Driver - Windows Driver Framework (WDF) Edition.\n");
  Trace("*** (Built: %s %s)\n", __DATE__, __TIME__);
  std::unique_ptr<platform::wdf::TraceProvider> provider(new (std::nothrow)
                                                             platform::wdf::TraceProvider(kTraceProviderId));
  if (!provider) return platform::kStatusInsufficientResources;
  DRIVER_CONTEXT* context = nullptr;
  const NtStatus status = driver->Create({NtvCapEvtDeviceAdd, NtvCapEvtDriverContextCleanup}, &context);
  if (!platform::NtSuccess(status)) {
    Trace("WdfDriverCreate failed - 0x%08X\n", status);
    return status;  // the provider is unregistered at once
  }
  // From here on the driver context owns the provider, and NtvCapEvtDriverContextCleanup releases
  // it; until now the local pointer did so on each early return.
  context->provider = std::move(provider);
  Trace("<--DriverEntry\n");
  return status;
}

}  // namespace torven::drivers::ntvcap64
