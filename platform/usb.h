// The USB stand-in: a device as a driver sees it on the bus (descriptors, one
// configuration of bulk pipes, control requests, port reset), and the seam
// behind it where the device's firmware answers (UsbFunction: the simulated
// K-7, a recorder, any other backend).
//
// Transfers are synchronous and bounded by a time-out on the injectable
// clock: a device that does not answer costs the caller its time-out (at
// once under a FakeClock) and the transfer fails with STATUS_IO_TIMEOUT. An
// unplugged device fails every transfer with STATUS_DEVICE_NOT_CONNECTED.
// Pipes move byte streams: a read returns what the device has ready, up to
// the size asked (short transfers are allowed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/nt_status.h"

namespace torven::platform::usb {

// ---------------------------------------------------------------------------
// Descriptors (USB 2.0 chapter 9 layouts)

inline constexpr std::uint8_t kEndpointDirectionIn = 0x80;  // bit 7 of an endpoint address
inline constexpr std::uint8_t kTransferTypeBulk = 0x02;     // bmAttributes bits 1..0

struct DeviceDescriptor {
  std::uint16_t bcd_usb = 0x0200;
  std::uint8_t device_class = 0;
  std::uint8_t device_subclass = 0;
  std::uint8_t device_protocol = 0;
  std::uint8_t max_packet_size0 = 64;
  std::uint16_t id_vendor = 0;
  std::uint16_t id_product = 0;
  std::uint16_t bcd_device = 0;
  std::uint8_t manufacturer_index = 0;
  std::uint8_t product_index = 0;
  std::uint8_t serial_number_index = 0;
  std::uint8_t num_configurations = 1;
};

struct EndpointDescriptor {
  std::uint8_t address = 0;  // bit 7 set: IN
  std::uint8_t attributes = kTransferTypeBulk;
  std::uint16_t max_packet_size = 512;
};

struct InterfaceDescriptor {
  std::uint8_t number = 0;
  std::uint8_t alternate_setting = 0;
  std::uint8_t interface_class = 0xFF;  // vendor specific
  std::uint8_t interface_subclass = 0;
  std::uint8_t interface_protocol = 0;
  std::vector<EndpointDescriptor> endpoints;
};

struct ConfigurationDescriptor {
  std::uint8_t value = 1;
  std::uint8_t attributes = 0x80;  // bus powered
  std::uint8_t max_power = 50;     // in 2 mA units
  std::vector<InterfaceDescriptor> interfaces;
};

// The 18 bytes of a device descriptor.
TORVEN_PLATFORM_API std::array<std::uint8_t, 18> EncodeDeviceDescriptor(const DeviceDescriptor& descriptor);
// A configuration descriptor with its interface and endpoint descriptors.
TORVEN_PLATFORM_API std::vector<std::uint8_t> EncodeConfigurationDescriptor(const ConfigurationDescriptor& descriptor);

// Control request setup packet.
struct SetupPacket {
  std::uint8_t request_type = 0;  // bit 7 set: device to host
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
};

inline constexpr std::uint8_t kRequestGetDescriptor = 6;
inline constexpr std::uint8_t kRequestSetConfiguration = 9;
inline constexpr std::uint8_t kDescriptorTypeDevice = 1;
inline constexpr std::uint8_t kDescriptorTypeConfiguration = 2;

// ---------------------------------------------------------------------------
// The firmware seam

// How a device answered one transfer.
struct FunctionAnswer {
  enum class Kind {
    kDone,        // `bytes` moved
    kNoResponse,  // the device keeps NAKing: the host's time-out ends it
    kStall,       // the device refuses the request
  };
  Kind kind = Kind::kDone;
  std::size_t bytes = 0;

  static FunctionAnswer Done(std::size_t bytes) { return {Kind::kDone, bytes}; }
  static FunctionAnswer NoResponse() { return {Kind::kNoResponse, 0}; }
  static FunctionAnswer Stall() { return {Kind::kStall, 0}; }
};

// The device's own hold on its bus port: firmware that leaves the bus, or
// drops off and comes back, says so here. The change takes effect on the
// wire at once; the device manager tells the drivers at its next call.
class UsbPort {
 public:
  virtual ~UsbPort() = default;
  virtual void Unplug() = 0;
  virtual void Reenumerate(std::uint32_t absent_ms) = 0;
};

// What sits behind a USB device: its firmware. Called by one transfer at a
// time (UsbDevice serialises), so an implementation needs no lock of its own
// for the calls below.
class UsbFunction {
 public:
  virtual ~UsbFunction() = default;

  virtual DeviceDescriptor Descriptor() const = 0;
  virtual ConfigurationDescriptor Configuration() const = 0;
  // The device's serial number; the bus names the device instance after it.
  virtual std::uint32_t SerialNumber() const = 0;
  // The product string descriptor, which the bus reports as the device's
  // description; empty when the device has none.
  virtual std::u16string ProductText() const { return {}; }

  // Bytes the host sends on a bulk OUT endpoint; the answer counts those taken.
  virtual FunctionAnswer BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data, UsbPort& port) = 0;
  // The host asks for up to buffer.size() bytes on a bulk IN endpoint.
  virtual FunctionAnswer BulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer, UsbPort& port) = 0;
  // Class and vendor control requests (the bus answers the standard ones).
  virtual FunctionAnswer Control(const SetupPacket& /*setup*/, std::span<std::uint8_t> /*data*/) {
    return FunctionAnswer::Stall();
  }
  // The host reset the port: transfers in flight are lost.
  virtual void PortReset() {}
  // The device got power on the bus: after plug-in and each re-enumeration.
  virtual void PoweredUp() {}
};

// ---------------------------------------------------------------------------
// The host side

struct [[nodiscard]] TransferResult {
  NtStatus status = kStatusSuccess;
  std::size_t bytes = 0;
  bool ok() const { return NtSuccess(status); }
};

// A bus change a device asked for through its UsbPort.
struct BusRequest {
  enum class Kind { kUnplug, kReenumerate };
  Kind kind = Kind::kUnplug;
  std::uint32_t absent_ms = 0;
};

// A device on the bus as drivers see it. Made by the device manager for each
// arrival (a re-enumerated device is a new UsbDevice over the same
// function); thread-safe.
class TORVEN_PLATFORM_API UsbDevice final {
 public:
  using BusRequestSink = std::function<void(const BusRequest&)>;

  // `sink` receives the bus changes the function asks for (may be empty);
  // `port` is the number of the hub port the device is plugged into.
  UsbDevice(std::shared_ptr<UsbFunction> function, BusRequestSink sink, std::uint32_t port = 1);
  ~UsbDevice();
  UsbDevice(const UsbDevice&) = delete;
  UsbDevice& operator=(const UsbDevice&) = delete;

  DeviceDescriptor Descriptor() const;
  ConfigurationDescriptor Configuration() const;
  std::uint32_t SerialNumber() const;
  std::u16string ProductText() const;
  std::uint32_t PortNumber() const { return port_number_; }

  // Bulk transfers on an endpoint of the configuration (OUT for writes, IN
  // for reads; another endpoint fails with STATUS_INVALID_PARAMETER).
  TransferResult WritePipe(std::uint8_t endpoint, std::span<const std::uint8_t> data, std::uint32_t timeout_ms);
  TransferResult ReadPipe(std::uint8_t endpoint, std::span<std::uint8_t> buffer, std::uint32_t timeout_ms);

  // A control transfer. GET_DESCRIPTOR (device, configuration) and
  // SET_CONFIGURATION are answered by the bus; other requests go to the
  // function. A stall fails with STATUS_UNSUCCESSFUL.
  TransferResult ControlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data, std::uint32_t timeout_ms);

  NtStatus ResetPort();

  // The bus powers the device again after the machine slept (the function
  // hears PoweredUp).
  void PowerUp();

  // False once the device has left the bus.
  bool Connected() const;
  // The bus took the device off (unplug or the start of a re-enumeration).
  void Disconnect();

 private:
  class Port;
  TransferResult Finish(FunctionAnswer answer, std::uint32_t timeout_ms);
  bool HasEndpoint(std::uint8_t endpoint) const;

  const std::shared_ptr<UsbFunction> function_;
  const std::unique_ptr<Port> port_;
  const std::uint32_t port_number_;
  mutable std::mutex mutex_;  // one call into the function at a time
};

}  // namespace torven::platform::usb
