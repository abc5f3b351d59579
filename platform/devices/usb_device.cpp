// The host side of a USB device: endpoint checks, time-outs on the injectable
// clock, standard control requests, and the port through which the firmware
// leaves the bus.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>

#include "platform/clock.h"
#include "platform/usb.h"

namespace torven::platform::usb {

// Transfers are checked against the connection and, for pipes, the endpoint list; then the
// function simulating the firmware answers under the device's mutex, and Finish turns its answer
// into a status. The function is given the port with each bulk transfer, through which it can
// leave the bus; transfers begun after that fail as not connected. Time-outs are waited out after
// the mutex is released, so a silent endpoint does not hold up other transfers.
class UsbDevice::Port final : public UsbPort {
 public:
  explicit Port(BusRequestSink sink) : sink_(std::move(sink)) {}

  void Unplug() override { Leave({BusRequest::Kind::kUnplug, 0}); }
  void Reenumerate(std::uint32_t absent_ms) override { Leave({BusRequest::Kind::kReenumerate, absent_ms}); }

  bool connected() const { return connected_.load(); }
  // Clears the flag without telling the sink; a later Unplug or Reenumerate then does nothing.
  void Disconnect() { connected_.store(false); }

 private:
  void Leave(const BusRequest& request) {
    // Only the first change counts: a device that has left cannot leave again.
    if (!connected_.exchange(false)) return;
    // If the firmware leaves during a bulk transfer, the sink runs with the device's mutex held,
    // so it must not call or wait for anything that takes it, such as PowerUp.
    if (sink_) sink_(request);
  }

  const BusRequestSink sink_;
  std::atomic<bool> connected_{true};
};

UsbDevice::UsbDevice(std::shared_ptr<UsbFunction> function, BusRequestSink sink, std::uint32_t port)
    : function_(std::move(function)), port_(std::make_unique<Port>(std::move(sink))), port_number_(port) {
  assert(function_ != nullptr);
}

UsbDevice::~UsbDevice() = default;

DeviceDescriptor UsbDevice::Descriptor() const { return function_->Descriptor(); }
ConfigurationDescriptor UsbDevice::Configuration() const { return function_->Configuration(); }
std::uint32_t UsbDevice::SerialNumber() const { return function_->SerialNumber(); }
std::u16string UsbDevice::ProductText() const { return function_->ProductText(); }
bool UsbDevice::Connected() const { return port_->connected(); }
void UsbDevice::Disconnect() { port_->Disconnect(); }

// Compares the full address, direction bit included, so 0x81 and 0x01 are different endpoints.
// Every interface entry is searched, alternate settings too.
bool UsbDevice::HasEndpoint(std::uint8_t endpoint) const {
  const ConfigurationDescriptor configuration = function_->Configuration();
  return std::ranges::any_of(configuration.interfaces, [&](const InterfaceDescriptor& i) {
    return std::ranges::any_of(i.endpoints, [&](const EndpointDescriptor& e) { return e.address == endpoint; });
  });
}

// A stall fails at once and reports no bytes; only a missing response costs the caller the
// time-out.
TransferResult UsbDevice::Finish(FunctionAnswer answer, std::uint32_t timeout_ms) {
  switch (answer.kind) {
    case FunctionAnswer::Kind::kDone:
      return {kStatusSuccess, answer.bytes};
    case FunctionAnswer::Kind::kStall:
      return {kStatusUnsuccessful, 0};
    case FunctionAnswer::Kind::kNoResponse:
      break;
  }
  // The host controller gives up after the time-out; the caller waits it out.
  clock::Sleep(timeout_ms);
  return {kStatusIoTimeout, 0};
}

TransferResult UsbDevice::WritePipe(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                    std::uint32_t timeout_ms) {
  if (!Connected()) return {kStatusDeviceNotConnected, 0};
  // The direction bit must be clear for writing: 0x02 can pass, 0x82 is refused even if it exists.
  if ((endpoint & kEndpointDirectionIn) != 0 || !HasEndpoint(endpoint)) return {kStatusInvalidParameter, 0};
  FunctionAnswer answer;
  {
    std::lock_guard lock(mutex_);
    answer = function_->BulkOut(endpoint, data, *port_);
  }
  // The function reports its own count; the limit keeps it from claiming more than was sent.
  answer.bytes = std::min(answer.bytes, data.size());
  return Finish(answer, timeout_ms);
}

TransferResult UsbDevice::ReadPipe(std::uint8_t endpoint, std::span<std::uint8_t> buffer, std::uint32_t timeout_ms) {
  if (!Connected()) return {kStatusDeviceNotConnected, 0};
  if ((endpoint & kEndpointDirectionIn) == 0 || !HasEndpoint(endpoint)) return {kStatusInvalidParameter, 0};
  FunctionAnswer answer;
  {
    std::lock_guard lock(mutex_);
    answer = function_->BulkIn(endpoint, buffer, *port_);
  }
  answer.bytes = std::min(answer.bytes, buffer.size());
  return Finish(answer, timeout_ms);
}

TransferResult UsbDevice::ControlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data,
                                          std::uint32_t timeout_ms) {
  if (!Connected()) return {kStatusDeviceNotConnected, 0};
  // Both limits hold: a setup length of 255 with a 9-byte buffer leaves room for 9, a length of 18
  // with 64 bytes leaves 18.
  const std::size_t room = std::min<std::size_t>(data.size(), setup.length);
  auto reply = [&](std::span<const std::uint8_t> bytes) {
    // A short read is a success. A driver can fetch the first 9 bytes of a configuration, take the
    // total length from bytes 2 and 3, and ask again for all of it.
    const std::size_t count = std::min(room, bytes.size());
    std::memcpy(data.data(), bytes.data(), count);
    return TransferResult{kStatusSuccess, count};
  };
  // Standard device-to-host requests for descriptors are answered here from the function's
  // structures. Other descriptor types, strings among them, fail without reaching the function's
  // Control.
  if (setup.request_type == 0x80 && setup.request == kRequestGetDescriptor) {
    switch (setup.value >> 8) {
      case kDescriptorTypeDevice:
        return reply(EncodeDeviceDescriptor(function_->Descriptor()));
      case kDescriptorTypeConfiguration:
        return reply(EncodeConfigurationDescriptor(function_->Configuration()));
      default:
        return {kStatusUnsuccessful, 0};
    }
  }
  if (setup.request_type == 0x00 && setup.request == kRequestSetConfiguration) {
    const std::uint16_t wanted = setup.value;
    // Value 0 means unconfigured in USB and is accepted; otherwise the value must name the one
    // configuration there is. The function is not told of either.
    return {wanted == 0 || wanted == function_->Configuration().value ? kStatusSuccess : kStatusUnsuccessful, 0};
  }
  FunctionAnswer answer;
  {
    std::lock_guard lock(mutex_);
    answer = function_->Control(setup, data.first(room));
  }
  answer.bytes = std::min(answer.bytes, room);
  return Finish(answer, timeout_ms);
}

NtStatus UsbDevice::ResetPort() {
  if (!Connected()) return kStatusDeviceNotConnected;
  std::lock_guard lock(mutex_);
  function_->PortReset();
  return kStatusSuccess;
}

// Has no connection check, unlike ResetPort, so the function hears of power even while it is off
// the bus.
void UsbDevice::PowerUp() {
  std::lock_guard lock(mutex_);
  function_->PoweredUp();
}

}  // namespace torven::platform::usb
