// A small USB function for the stand-in's tests: it echoes what it is sent
// on its bulk OUT endpoint back on its IN endpoint, and can be told to stop
// answering or to leave the bus.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/usb.h"

namespace torven::platform::usb::testing {

// Both directions share one queue, echo_: BulkOut appends at the back and BulkIn takes from the
// front, so packet boundaries are lost but byte order is kept. The endpoint argument is ignored by
// both. mutex_ guards the queue and the counters; the descriptors and the serial number come from
// constants and const members and take no lock.
class EchoFunction final : public UsbFunction {
 public:
  EchoFunction(std::uint32_t serial, std::uint16_t bcd_device = 0x0003) : serial_(serial), bcd_device_(bcd_device) {}

  DeviceDescriptor Descriptor() const override {
    DeviceDescriptor descriptor;
    descriptor.id_vendor = 0x4E56;
    descriptor.id_product = 0x4B37;
    descriptor.bcd_device = bcd_device_;
    return descriptor;
  }
  ConfigurationDescriptor Configuration() const override {
    InterfaceDescriptor interface;
    // Bit 7 of an endpoint address gives the direction, so 0x01 is OUT and 0x82 is endpoint 2 IN.
    interface.endpoints = {{0x01, kTransferTypeBulk, 512}, {0x82, kTransferTypeBulk, 512}};
    ConfigurationDescriptor configuration;
    configuration.interfaces = {interface};
    return configuration;
  }
  std::uint32_t SerialNumber() const override { return serial_; }

  FunctionAnswer BulkOut(std::uint8_t, std::span<const std::uint8_t> data, UsbPort& port) override {
    std::lock_guard lock(mutex_);
    // Returning here skips both the hook and the queue, so bytes sent while silent are not echoed
    // later.
    if (silent) return FunctionAnswer::NoResponse();
    // The hook runs with mutex_ held, and std::mutex is not recursive, so it must not call back
    // into a method here that locks. Whatever it does to the port, the bytes are still queued and
    // reported as done.
    if (on_out) on_out(port);
    echo_.insert(echo_.end(), data.begin(), data.end());
    return FunctionAnswer::Done(data.size());
  }
  FunctionAnswer BulkIn(std::uint8_t, std::span<std::uint8_t> buffer, UsbPort&) override {
    std::lock_guard lock(mutex_);
    // An empty queue counts as no answer, not as a successful transfer of zero bytes.
    if (echo_.empty()) return FunctionAnswer::NoResponse();
    // With five bytes queued and room for two, two go out and three stay for the next read.
    const std::size_t count = std::min(buffer.size(), echo_.size());
    std::copy_n(echo_.begin(), count, buffer.begin());
    echo_.erase(echo_.begin(), echo_.begin() + static_cast<std::ptrdiff_t>(count));
    return FunctionAnswer::Done(count);
  }
  FunctionAnswer Control(const SetupPacket& setup, std::span<std::uint8_t> data) override {
    if (setup.request_type != 0xC0 || setup.request != 0x42) return FunctionAnswer::Stall();
    std::fill(data.begin(), data.end(), 0x42);
    return FunctionAnswer::Done(data.size());
  }
  void PortReset() override {
    std::lock_guard lock(mutex_);
    echo_.clear();
    ++resets;
  }
  void PoweredUp() override {
    std::lock_guard lock(mutex_);
    ++power_ups;
  }

  bool silent = false;                   // NAK everything on OUT
  std::function<void(UsbPort&)> on_out;  // runs on every OUT transfer
  int resets = 0;
  int power_ups = 0;

 private:
  const std::uint32_t serial_;
  const std::uint16_t bcd_device_;
  std::mutex mutex_;
  std::vector<std::uint8_t> echo_;
};

}  // namespace torven::platform::usb::testing
