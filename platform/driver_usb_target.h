// The driver framework's USB target: a framework-based driver's view of its
// USB device. Created once per device object (the device owns it), it
// reports the device's traits, selects the configuration with its single
// interface, and gives that interface's pipes: synchronous reads and writes
// with a time-out on the injectable clock, stop and start, and a reset of
// the device's port.
//
// A pipe checks by default that every read asks for a whole number of
// maximum-size packets (STATUS_INVALID_BUFFER_SIZE otherwise);
// SetNoMaximumPacketSizeCheck lifts the check. A stopped pipe fails its
// transfers with STATUS_INVALID_DEVICE_STATE until it is started again; our
// transfers are synchronous, so stopping cancels nothing that is under way
// (a transfer on another thread finishes or times out).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/driver_framework.h"
#include "platform/export.h"
#include "platform/nt_status.h"
#include "platform/usb.h"

namespace torven::platform::wdf {

// Traits of a USB device (UsbDeviceInformation::traits).
inline constexpr std::uint32_t kUsbTraitSelfPowered = 0x1;
inline constexpr std::uint32_t kUsbTraitRemoteWakeCapable = 0x2;
inline constexpr std::uint32_t kUsbTraitAtHighSpeed = 0x4;

struct UsbDeviceInformation {
  std::uint32_t traits = 0;
};

enum class UsbPipeType { kControl, kIsochronous, kBulk, kInterrupt };

struct UsbPipeInformation {
  std::uint8_t endpoint_address = 0;
  UsbPipeType type = UsbPipeType::kBulk;
  std::uint16_t maximum_packet_size = 0;
  bool IsIn() const { return (endpoint_address & usb::kEndpointDirectionIn) != 0; }
};

class TORVEN_PLATFORM_API UsbTargetPipe final {
 public:
  UsbPipeInformation Information() const { return information_; }
  void SetNoMaximumPacketSizeCheck() { check_packet_size_ = false; }

  // Synchronous transfers: `bytes` tells how many moved (a short read is a
  // success with fewer bytes).
  usb::TransferResult WriteSynchronously(std::span<const std::uint8_t> data, std::uint32_t timeout_ms);
  usb::TransferResult ReadSynchronously(std::span<std::uint8_t> buffer, std::uint32_t timeout_ms);

  void Stop() { stopped_ = true; }
  // STATUS_DEVICE_NOT_CONNECTED once the device has left the bus.
  NtStatus Start();

 private:
  friend class UsbTargetDevice;
  UsbTargetPipe(std::shared_ptr<usb::UsbDevice> usb, const UsbPipeInformation& information)
      : usb_(std::move(usb)), information_(information) {}

  const std::shared_ptr<usb::UsbDevice> usb_;
  const UsbPipeInformation information_;
  std::atomic<bool> check_packet_size_{true};
  std::atomic<bool> stopped_{false};
};

// The selected interface and its configured pipes.
class TORVEN_PLATFORM_API UsbInterface final {
 public:
  std::size_t ConfiguredPipeCount() const { return pipes_.size(); }
  UsbTargetPipe* ConfiguredPipe(std::size_t index) const { return index < pipes_.size() ? pipes_[index].get() : nullptr; }

 private:
  friend class UsbTargetDevice;
  std::vector<std::unique_ptr<UsbTargetPipe>> pipes_;
};

class TORVEN_PLATFORM_API UsbTargetDevice final {
 public:
  // Creates the USB target of `device`, owned by the device.
  // STATUS_INVALID_DEVICE_STATE when it has one already;
  // STATUS_DEVICE_NOT_CONNECTED when the device has left the bus.
  static NtStatus Create(Device& device, UsbTargetDevice** target);

  ~UsbTargetDevice();

  // STATUS_DEVICE_NOT_CONNECTED once the device has left the bus.
  NtStatus RetrieveInformation(UsbDeviceInformation* information) const;
  usb::DeviceDescriptor GetDeviceDescriptor() const { return usb_->Descriptor(); }

  // Selects the device's configuration, which must have exactly one
  // interface (STATUS_INVALID_DEVICE_STATE otherwise), and configures that
  // interface's pipes. A repeated selection replaces the pipes.
  NtStatus SelectConfigSingleInterface(UsbInterface** selected);

  NtStatus ResetPortSynchronously() { return usb_->ResetPort(); }

 private:
  explicit UsbTargetDevice(std::shared_ptr<usb::UsbDevice> usb) : usb_(std::move(usb)) {}

  const std::shared_ptr<usb::UsbDevice> usb_;
  std::unique_ptr<UsbInterface> interface_;
};

}  // namespace torven::platform::wdf
