// The USB bus driver of the WDM stand-in: the physical device object of each
// device. It answers the bus's part of PnP and power, and internal USB
// requests over the usb::UsbDevice. A bulk transfer that the device does not
// answer is held pending until it is cancelled, its pipe is aborted or the
// device goes; so are wait-wake requests until the device signals wake.
#include <algorithm>

#include "platform/devices/wdm_internal.h"

namespace torven::platform::wdm {
namespace {

// The share keeps the IRP alive while it is listed. Zero is free to mean wait-wake because real
// pipe handles carry a pipe number from 1 up in their low bits.
struct Held {
  std::shared_ptr<Irp> irp;
  UsbPipeHandle pipe = 0;  // 0: a wait-wake request
};

// `usb` and `capabilities` are set when the PDO is created and not changed afterwards, so they are
// read without the mutex. No IRP may be completed while the mutex is held: completion routines can
// send the bus a new request, which would lock it again.
struct BusExtension {
  std::shared_ptr<usb::UsbDevice> usb;
  DeviceCapabilities capabilities;
  std::mutex mutex;  // guards the fields below
  DevicePowerState power = DevicePowerState::kD0;
  std::vector<UsbPipeInformation> pipes;
  std::uint32_t generation = 0;  // of the selection: stale pipe handles are refused
  std::vector<Held> held;
  bool gone = false;
};

// Gives a mutable extension even for a const PDO, so the read-only queries can lock its mutex.
BusExtension& Bus(const DeviceObject& pdo) { return *pdo.Extension<BusExtension>(); }

// Returns the status by value so a dispatch routine can end with it; the IRP may be gone once
// IoCompleteRequest returns.
NtStatus Complete(Irp& irp, NtStatus status, std::size_t information = 0) {
  irp.SetStatus(status, information);
  IoCompleteRequest(irp);
  return status;
}

// Ends the held IRPs that `which` picks with `status`.
template <class Pick>
bool EndHeld(BusExtension& bus, Pick which, NtStatus status) {
  // The picked IRPs leave the list under the lock and are completed after it, so two callers
  // cannot both take the same one.
  std::vector<Held> ending;
  {
    std::lock_guard lock(bus.mutex);
    // Puts the IRPs that stay first and the picked ones last, both in their old order. With A on
    // pipe 257, B a wait-wake and C on 257, picking 257 gives B, A, C; A and C are then moved out.
    auto moved = std::stable_partition(bus.held.begin(), bus.held.end(), [&](const Held& h) { return !which(h); });
    std::move(moved, bus.held.end(), std::back_inserter(ending));
    bus.held.erase(moved, bus.held.end());
  }
  for (Held& h : ending) {
    if (h.irp->ClearCancelRoutine()) Complete(*h.irp, status);  // else its cancel routine ends it
  }
  // Tells whether something was taken off the list, including an IRP that its cancel routine ends
  // instead.
  return !ending.empty();
}

// Keeps the IRP until EndHeld or a cancel ends it. MarkHeld lets CallDriverAndWait pass its
// time-out at once under a fake clock.
NtStatus Hold(DeviceObject& pdo, Irp& irp, UsbPipeHandle pipe) {
  BusExtension& bus = Bus(pdo);
  irp.MarkPending();
  UsbBus::MarkHeld(irp);
  {
    std::lock_guard lock(bus.mutex);
    // Listed before the cancel routine is set: a cancel that came in between would find nothing to
    // erase, and the ended IRP would then be listed for good.
    bus.held.push_back({irp.Shared(), pipe});
  }
  const bool cancelable = irp.SetCancelRoutine([&bus](DeviceObject&, Irp& cancelled) {
    {
      std::lock_guard lock(bus.mutex);
      std::erase_if(bus.held, [&](const Held& h) { return h.irp.get() == &cancelled; });
    }
    // IoCancelIrp calls the routine with the cancel spin lock held. It is released before the
    // completion, because a completion routine may start the next packet, which takes that lock.
    // The bus mutex is taken inside it here, so code holding the bus mutex must not acquire the
    // spin lock.
    IoReleaseCancelSpinLock();
    Complete(cancelled, kStatusCancelled);
  });
  // The IRP was cancelled before it got here, so no routine will run for it; it is taken off the
  // list and ended at once.
  if (!cancelable) {
    {
      std::lock_guard lock(bus.mutex);
      std::erase_if(bus.held, [&](const Held& h) { return h.irp.get() == &irp; });
    }
    Complete(irp, kStatusCancelled);
  }
  // Pending is the answer even if the IRP has already been ended above, since it was marked
  // pending.
  return kStatusPending;
}

// Returns a copy, which stays usable after the lock is released even if the configuration is
// selected anew meanwhile.
std::optional<UsbPipeInformation> FindPipe(BusExtension& bus, UsbPipeHandle handle) {
  std::lock_guard lock(bus.mutex);
  for (const UsbPipeInformation& pipe : bus.pipes) {
    if (pipe.handle == handle) return pipe;
  }
  return std::nullopt;
}

NtStatus GetDescriptor(BusExtension& bus, Irp& irp, Urb& urb, std::uint8_t type) {
  usb::SetupPacket setup;
  // 0x80 is a standard request to the device with data coming back to the host.
  setup.request_type = 0x80;
  setup.request = usb::kRequestGetDescriptor;
  // The descriptor type goes in the high byte and the index, 0 here, in the low one: type 2 gives
  // 0x0200.
  setup.value = static_cast<std::uint16_t>(type << 8);
  // The length field has 16 bits; a larger buffer is asked for as 65535 bytes instead of wrapping
  // round to a small number.
  setup.length = static_cast<std::uint16_t>(std::min<std::size_t>(urb.buffer.size(), 0xFFFF));
  const usb::TransferResult result = bus.usb->ControlTransfer(setup, urb.buffer, 0);
  urb.transferred = result.bytes;
  // A control transfer is not held: whatever status comes back, a time-out included, ends the IRP.
  return Complete(irp, result.status);
}

NtStatus SetConfiguration(BusExtension& bus, std::uint8_t value) {
  usb::SetupPacket setup;
  setup.request = usb::kRequestSetConfiguration;
  setup.value = value;
  return bus.usb->ControlTransfer(setup, {}, 0).status;
}

NtStatus SelectConfiguration(DeviceObject& pdo, Irp& irp, Urb& urb) {
  BusExtension& bus = Bus(pdo);
  // An empty descriptor means deselect, sent as configuration 0. The pipes are dropped even if the
  // device refuses, and before the held transfers end, so a completion routine that sends again on
  // an old handle is refused.
  if (urb.configuration.empty()) {  // deselect
    const NtStatus status = SetConfiguration(bus, 0);
    {
      std::lock_guard lock(bus.mutex);
      bus.pipes.clear();
      ++bus.generation;
    }
    // Wait-wakes have pipe 0 and stay held, as they do not depend on a configuration.
    EndHeld(bus, [](const Held& h) { return h.pipe != 0; }, kStatusCancelled);
    return Complete(irp, status);
  }
  const usb::ConfigurationDescriptor configuration = bus.usb->Configuration();
  // The size is tested first so that the bytes read exist: 9 is the length of a configuration
  // descriptor's header, byte 1 its type and byte 5 its configuration value, which must be the one
  // the device has.
  if (urb.configuration.size() < 9 || urb.configuration[1] != usb::kDescriptorTypeConfiguration ||
      urb.configuration[5] != configuration.value) {
    return Complete(irp, kStatusInvalidParameter);
  }
  // If the device refuses, the earlier pipes and their handles stay in force.
  if (const NtStatus status = SetConfiguration(bus, configuration.value); !NtSuccess(status)) {
    return Complete(irp, status);
  }
  {
    std::lock_guard lock(bus.mutex);
    ++bus.generation;
    bus.pipes.clear();
    urb.interfaces.clear();
    for (const usb::InterfaceDescriptor& described : configuration.interfaces) {
      UsbInterfaceInformation selected;
      selected.number = described.number;
      for (const usb::EndpointDescriptor& endpoint : described.endpoints) {
        UsbPipeInformation pipe;
        pipe.endpoint_address = endpoint.address;
        // The low two bits of the attributes give the transfer type; 2 is bulk.
        pipe.type = static_cast<UsbPipeType>(endpoint.attributes & 0x03);
        pipe.maximum_packet_size = endpoint.max_packet_size;
        // The limit is the caller's own, from its URB; BulkTransfer checks later transfers against
        // it.
        pipe.maximum_transfer_size = urb.maximum_transfer_size;
        // The generation sits above the low 8 bits and the pipe's number, from 1, below. The first
        // selection gives 257 and 258 for two pipes, the next one 513 and 514, so a handle kept
        // from before no longer matches in FindPipe.
        pipe.handle = bus.generation << 8 | static_cast<UsbPipeHandle>(bus.pipes.size() + 1);
        bus.pipes.push_back(pipe);
        selected.pipes.push_back(pipe);
      }
      urb.interfaces.push_back(std::move(selected));
    }
  }
  // Completed outside the lock: the completion routines above may send the
  // bus their next request at once.
  return Complete(irp, kStatusSuccess);
}

NtStatus BulkTransfer(DeviceObject& pdo, Irp& irp, Urb& urb) {
  BusExtension& bus = Bus(pdo);
  const std::optional<UsbPipeInformation> pipe = FindPipe(bus, urb.pipe);
  if (!pipe || pipe->type != UsbPipeType::kBulk) return Complete(irp, kStatusInvalidParameter);
  const bool in = (pipe->endpoint_address & usb::kEndpointDirectionIn) != 0;
  // The direction in the URB must agree with the endpoint's, and the size checked is that of the
  // buffer used for that direction.
  if (in != urb.transfer_in || (in ? urb.buffer.size() : urb.out.size()) > pipe->maximum_transfer_size) {
    return Complete(irp, kStatusInvalidParameter);
  }
  // A zero time-out: a device that does not answer leaves the transfer with
  // us, pending until it is cancelled.
  const usb::TransferResult result = in ? bus.usb->ReadPipe(pipe->endpoint_address, urb.buffer, 0)
                                        : bus.usb->WritePipe(pipe->endpoint_address, urb.out, 0);
  if (result.status == kStatusIoTimeout) return Hold(pdo, irp, urb.pipe);
  urb.transferred = result.bytes;
  // A read that brings less than the buffer holds fails unless the URB allows it: 100 bytes into a
  // 512-byte buffer end as kStatusUnsuccessful. The count is set beforehand, so the driver still
  // sees the 100.
  if (result.ok() && in && result.bytes < urb.buffer.size() && !urb.short_transfer_ok) {
    return Complete(irp, kStatusUnsuccessful);
  }
  return Complete(irp, result.status);
}

NtStatus InternalDeviceControl(DeviceObject& pdo, Irp& irp) {
  Urb* urb = irp.UsbRequest();
  if (urb == nullptr) return Complete(irp, kStatusInvalidParameter);
  BusExtension& bus = Bus(pdo);
  switch (urb->function) {
    case Urb::Function::kGetDeviceDescriptor:
      return GetDescriptor(bus, irp, *urb, usb::kDescriptorTypeDevice);
    case Urb::Function::kGetConfigurationDescriptor:
      return GetDescriptor(bus, irp, *urb, usb::kDescriptorTypeConfiguration);
    case Urb::Function::kSelectConfiguration:
      return SelectConfiguration(pdo, irp, *urb);
    case Urb::Function::kBulkTransfer:
      return BulkTransfer(pdo, irp, *urb);
    case Urb::Function::kAbortPipe: {
      if (!FindPipe(bus, urb->pipe)) return Complete(irp, kStatusInvalidParameter);
      const UsbPipeHandle aborted = urb->pipe;
      // The held transfers of this pipe are taken off the list before the abort itself completes;
      // other pipes and wait-wakes are left alone.
      EndHeld(bus, [aborted](const Held& h) { return h.pipe == aborted; }, kStatusCancelled);
      return Complete(irp, kStatusSuccess);
    }
    case Urb::Function::kResetPipe:
      // Checks the handle only; nothing is sent to the device.
      return Complete(irp, FindPipe(bus, urb->pipe) ? kStatusSuccess : kStatusInvalidParameter);
  }
  return Complete(irp, kStatusInvalidParameter);
}

NtStatus Pnp(DeviceObject& pdo, Irp& irp) {
  switch (irp.Pnp()) {
    case PnpMinor::kQueryCapabilities:
      if (irp.Capabilities() == nullptr) return Complete(irp, kStatusInvalidParameter);
      *irp.Capabilities() = Bus(pdo).capabilities;
      return Complete(irp, kStatusSuccess);
    case PnpMinor::kStartDevice: {
      BusExtension& bus = Bus(pdo);
      std::lock_guard lock(bus.mutex);
      // The lock ends with this block, before the IRP is completed.
      bus.power = DevicePowerState::kD0;  // a started device works at full power
    }
      return Complete(irp, kStatusSuccess);
    case PnpMinor::kSurpriseRemoval:
    case PnpMinor::kRemoveDevice:
      // A surprise removal is followed by a remove; the second call finds the device already gone
      // and does nothing.
      UsbBus::DeviceGone(pdo);
      return Complete(irp, kStatusSuccess);
    // The bus has no objection to the other requests, such as a query to stop or remove, so the
    // driver above decides their outcome.
    default:
      return Complete(irp, kStatusSuccess);
  }
}

NtStatus Power(DeviceObject& pdo, Irp& irp) {
  BusExtension& bus = Bus(pdo);
  switch (irp.Power()) {
    case PowerMinor::kWaitWake: {
      // A wait-wake sent after the device left would wait for a signal that cannot come, so it is
      // refused at once.
      bool gone = false;
      {
        std::lock_guard lock(bus.mutex);
        gone = bus.gone;
      }
      return gone ? Complete(irp, kStatusNoSuchDevice) : Hold(pdo, irp, 0);
    }
    case PowerMinor::kSetPower:
      // A system power state is accepted without effect. A device state is recorded for
      // BusDevicePowerState and sends nothing to the device.
      if (irp.PowerParams().type == PowerType::kDevice) {
        std::lock_guard lock(bus.mutex);
        bus.power = irp.PowerParams().device_state;
      }
      return Complete(irp, kStatusSuccess);
    case PowerMinor::kQueryPower:
      return Complete(irp, kStatusSuccess);
  }
  return Complete(irp, kStatusNotSupported);
}

}  // namespace

// One driver object serves the PDOs of all stacks. Major functions left empty here, such as create
// or device control, are completed by IoCallDriver with kStatusInvalidDeviceRequest if a driver
// passes them down.
DriverObject& UsbBus::Driver() {
  static DriverObject* driver = [] {
    auto* made = new DriverObject();  // lives as long as the process: every PDO points to it
    made->major_function[static_cast<std::size_t>(MajorFunction::kPnp)] = Pnp;
    made->major_function[static_cast<std::size_t>(MajorFunction::kPower)] = Power;
    made->major_function[static_cast<std::size_t>(MajorFunction::kInternalDeviceControl)] = InternalDeviceControl;
    // Ends the IRP with the status it already carries, so an answer set by a driver above is kept.
    made->major_function[static_cast<std::size_t>(MajorFunction::kSystemControl)] = [](DeviceObject&, Irp& irp) {
      return Complete(irp, irp.Status());
    };
    return made;
  }();
  return *driver;
}

std::unique_ptr<DeviceObject> UsbBus::CreatePdo(DeviceStack& stack, std::shared_ptr<usb::UsbDevice> usb,
                                                const DeviceCapabilities& capabilities) {
  std::unique_ptr<DeviceObject> pdo(new DeviceObject(Driver(), DeviceType::kBus, stack));
  // The type must be the one that Bus() asks for, since that function dereferences the result
  // without a check.
  auto extension = std::make_unique<DeviceObject::Typed<BusExtension>>();
  extension->value.usb = std::move(usb);
  extension->value.capabilities = capabilities;
  pdo->extension_ = std::move(extension);
  return pdo;
}

void UsbBus::DeviceGone(DeviceObject& pdo) {
  BusExtension& bus = Bus(pdo);
  {
    std::lock_guard lock(bus.mutex);
    if (bus.gone) return;
    // Set before the held IRPs are ended, so a wait-wake sent again from a completion routine is
    // refused instead of held.
    bus.gone = true;
  }
  // Transfers and wait-wakes end with different statuses, hence the two passes.
  EndHeld(bus, [](const Held& h) { return h.pipe != 0; }, kStatusDeviceNotConnected);
  EndHeld(bus, [](const Held& h) { return h.pipe == 0; }, kStatusNoSuchDevice);
}

DevicePowerState UsbBus::PowerState(const DeviceObject& pdo) {
  BusExtension& bus = Bus(pdo);
  std::lock_guard lock(bus.mutex);
  return bus.power;
}

SystemPowerState UsbBus::SystemWake(const DeviceObject& pdo) { return Bus(pdo).capabilities.system_wake; }

// One signal ends every wait-wake held at that moment with success; the driver must send a new one
// to be told of the next wake.
bool UsbBus::SignalWake(DeviceObject& pdo) {
  return EndHeld(Bus(pdo), [](const Held& h) { return h.pipe == 0; }, kStatusSuccess);
}

}  // namespace torven::platform::wdm
