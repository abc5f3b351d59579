// The framework's USB target over the USB stand-in: traits from the
// descriptors, the single-interface configuration and its pipes.
#include "platform/driver_usb_target.h"

namespace torven::platform::wdf {
namespace {

// Gives a driver its view of the device's USB side. Create places one target in the device object;
// selecting the configuration sends SET_CONFIGURATION and builds a pipe for each endpoint; the
// pipes apply their own checks and pass transfers on to the shared UsbDevice. The device owns the
// target, the target its interface and the interface its pipes, so the raw pointers handed out are
// borrowed and end with their owner.
constexpr std::uint8_t kConfigurationSelfPowered = 0x40;  // bmAttributes bit 6
constexpr std::uint8_t kConfigurationRemoteWakeup = 0x20;  // bmAttributes bit 5
constexpr std::uint16_t kUsb20 = 0x0200;
constexpr std::uint32_t kControlTimeoutMs = 3000;

UsbPipeType PipeTypeOf(std::uint8_t attributes) {
  // The low two bits hold the transfer type; the rest is ignored, so 0x0D is isochronous like
  // 0x01.
  switch (attributes & 0x03) {
    case 0: return UsbPipeType::kControl;
    case 1: return UsbPipeType::kIsochronous;
    case 2: return UsbPipeType::kBulk;
    default: return UsbPipeType::kInterrupt;
  }
}

}  // namespace

usb::TransferResult UsbTargetPipe::WriteSynchronously(std::span<const std::uint8_t> data, std::uint32_t timeout_ms) {
  if (stopped_) return {kStatusInvalidDeviceState, 0};
  return usb_->WritePipe(information_.endpoint_address, data, timeout_ms);
}

usb::TransferResult UsbTargetPipe::ReadSynchronously(std::span<std::uint8_t> buffer, std::uint32_t timeout_ms) {
  if (stopped_) return {kStatusInvalidDeviceState, 0};
  const std::uint16_t packet = information_.maximum_packet_size;
  // With 512-byte packets a buffer of 1024 passes and one of 1000 is refused. A packet size of 0
  // is tested first, as the remainder would divide by it.
  if (check_packet_size_ && (packet == 0 || buffer.size() % packet != 0)) return {kStatusInvalidBufferSize, 0};
  return usb_->ReadPipe(information_.endpoint_address, buffer, timeout_ms);
}

// Lets transfers through again; on a disconnected device the pipe keeps its stopped state.
NtStatus UsbTargetPipe::Start() {
  if (!usb_->Connected()) return kStatusDeviceNotConnected;
  stopped_ = false;
  return kStatusSuccess;
}

NtStatus UsbTargetDevice::Create(Device& device, UsbTargetDevice** target) {
  if (device.usb_target_) return kStatusInvalidDeviceState;
  if (!device.usb_->Connected()) return kStatusDeviceNotConnected;
  try {
    device.usb_target_.reset(new UsbTargetDevice(device.usb_));
  } catch (const std::bad_alloc&) {
    return kStatusInsufficientResources;
  }
  *target = device.usb_target_.get();
  return kStatusSuccess;
}

UsbTargetDevice::~UsbTargetDevice() = default;

NtStatus UsbTargetDevice::RetrieveInformation(UsbDeviceInformation* information) const {
  if (!usb_->Connected()) return kStatusDeviceNotConnected;
  const usb::ConfigurationDescriptor configuration = usb_->Configuration();
  std::uint32_t traits = 0;
  if ((configuration.attributes & kConfigurationSelfPowered) != 0) traits |= kUsbTraitSelfPowered;
  if ((configuration.attributes & kConfigurationRemoteWakeup) != 0) traits |= kUsbTraitRemoteWakeCapable;
  if (usb_->Descriptor().bcd_usb >= kUsb20) traits |= kUsbTraitAtHighSpeed;  // our bus is a high-speed one
  information->traits = traits;
  return kStatusSuccess;
}

NtStatus UsbTargetDevice::SelectConfigSingleInterface(UsbInterface** selected) {
  const usb::ConfigurationDescriptor configuration = usb_->Configuration();
  // The list has an entry for each alternate setting, so a single interface with two settings is
  // refused as well.
  if (configuration.interfaces.size() != 1) return kStatusInvalidDeviceState;
  usb::SetupPacket set_configuration;
  set_configuration.request = usb::kRequestSetConfiguration;
  set_configuration.value = configuration.value;
  const usb::TransferResult set = usb_->ControlTransfer(set_configuration, {}, kControlTimeoutMs);
  // A refused configuration returns before anything is replaced, so an interface selected earlier
  // stays usable.
  if (!set.ok()) return set.status;
  try {
    auto interface = std::make_unique<UsbInterface>();
    for (const usb::EndpointDescriptor& endpoint : configuration.interfaces.front().endpoints) {
      const UsbPipeInformation information{endpoint.address, PipeTypeOf(endpoint.attributes), endpoint.max_packet_size};
      interface->pipes_.push_back(std::unique_ptr<UsbTargetPipe>(new UsbTargetPipe(usb_, information)));
    }
    // Stored only once all pipes exist, so running out of memory keeps the earlier interface.
    // Success destroys that one, and pointers to it or its pipes must not be used afterwards.
    interface_ = std::move(interface);
  } catch (const std::bad_alloc&) {
    return kStatusInsufficientResources;
  }
  *selected = interface_.get();
  return kStatusSuccess;
}

}  // namespace torven::platform::wdf
